/*
 * Declares three dialog pages built on CGlyphPage, with the widgets they keep as plain pointers
 * and the accessors through which other code reaches some of them. Each page overrides
 * OnInitDialog; the first two hook into saving by overriding Write, the third by overriding
 * ApplyChanges itself. The texture and nested-scene pages hold a reference to the object they
 * edit, so that object must outlive the page.
 */
#pragma once
// The scene's "Projection" page, the "Texture" page of textured objects
// and the "Style" page of nested scene objects.

#include "glyph_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace trevik {

class CTextureObject;
class CSceneWnd;

class CSceneProjectionPage : public CGlyphPage {
    Q_OBJECT
public:
    CSceneProjectionPage(CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QRadioButton* perspective() const { return perspective_; }
    QRadioButton* orthographic() const { return orthographic_; }
    // k indexes limits_ unchecked, in the order noted at that field: 0 is left, 5 is far. The
    // caller keeps it within 0 to 5; the cast would turn a negative k into a huge index.
    QLineEdit* limit(int k) const { return limits_[static_cast<std::size_t>(k)]; }
    QSpinBox* grid(int k) const { return grid_[static_cast<std::size_t>(k)]; }
    CTimeCtrl* eye() const { return controls_[0].get(); }

protected:
    bool Write() override;

private:
    void UpdateControls();
    QGroupBox* type_;
    QCheckBox* projection_;
    QRadioButton *orthographic_, *perspective_;
    std::array<QLineEdit*, 6> limits_{};  // left, right, top, bottom, near, far
    std::array<QSpinBox*, 3> grid_{};
};

class CTexturePage : public CGlyphPage {
    Q_OBJECT
public:
    CTexturePage(CTextureObject& texture, CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    void OnInitDialog() override;
    QCheckBox* enable() const { return enable_; }
    QLineEdit* file() const { return file_; }
    QCheckBox* generation() const { return generation_; }
    // Index 4 depends on the order noted at lists_, so an entry inserted before wrap T there means
    // changing it here.
    QComboBox* wrap_t() const { return lists_[4]; }

protected:
    bool Write() override;

private:
    void OnEnable();
    CTextureObject& texture_;
    int texture_kind_;
    QCheckBox *enable_, *border_, *generation_;
    QLineEdit* file_;
    QPushButton *browse_, *border_more_, *blend_more_;
    std::array<QLineEdit*, 6> planes_{};
    // function, minification, magnification, wrap S, wrap T, mode
    std::array<QComboBox*, 6> lists_{};
    glemmar::CColorList *border_colour_, *blend_colour_;
};

class CSceneStylePage : public CGlyphPage {
    Q_OBJECT
public:
    CSceneStylePage(CSceneWnd& object, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    bool ApplyChanges() override;
    QComboBox* files() const { return files_; }
    bool FillList(const std::string& path);

private:
    CSceneWnd& nested_;
    QGroupBox* group_;
    QComboBox* files_;
    std::string folder_, title_;
};

}  // namespace trevik
