/*
 * Declares the property pages of a light, which build on CGlyphPage and its shared controls_. Each
 * page refers to the light it edits without owning it, so the light has to outlive the page.
 * Construction creates the widgets, and OnInitDialog must follow to connect them to the light's
 * values.
 */
#pragma once
// The five pages of the "Light Properties" sheet: "Spot", "Model",
// "Ambient", "Diffuse" and "Specular".

#include "glyph_page.h"

class QCheckBox;
class QRadioButton;

namespace trevik {

class CLightWnd;

class CLightSpotPage : public CGlyphPage {
    Q_OBJECT
public:
    CLightSpotPage(CLightWnd& light, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QCheckBox* aim() const { return aim_; }
    // The index is not checked. It follows the order of the rows, 0 to 8 on this page.
    CTimeCtrl* control(int k) const { return controls_[static_cast<std::size_t>(k)].get(); }

protected:
    bool Write() override;

private:
    void OnAimToCenter();
    void UpdateAimedDirection();
    CLightWnd& light_;
    QRadioButton *scene_button_, *screen_button_;
    QCheckBox* aim_;
};

class CLightModelPage : public CGlyphPage {
    Q_OBJECT
public:
    CLightModelPage(CLightWnd& light, CSceneWindow& scene, int page);
    void OnInitDialog() override;

private:
    CLightWnd& light_;
    glemmar::CColorList* list_;
    QPushButton* more_;
};

// Ambient (0), diffuse (1) or specular (2) colour of the light.
class CLightColourPage : public CGlyphPage {
    Q_OBJECT
public:
    CLightColourPage(CLightWnd& light, CSceneWindow& scene, int which, int page);
    void OnInitDialog() override;
    glemmar::CColorList* colours() const { return list_; }
    CTimeCtrl* control(int k) const { return controls_[static_cast<std::size_t>(k)].get(); }

private:
    CLightWnd& light_;
    // Fixed at construction, and selects the array that OnInitDialog attaches.
    int which_;
    glemmar::CColorList* list_;
    QPushButton* more_;
};

}  // namespace trevik
