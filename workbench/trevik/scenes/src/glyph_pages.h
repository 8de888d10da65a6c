#pragma once
// The shared property pages of 3D objects: "Position", "Appearance" (and
// "Shadow"), "Fog", "Depth Function" and "Time".

#include "glyph_page.h"
#include "trevik/scenes/scene_services.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QLabel;

namespace trevik {

// Scaling, translation and rotation (evaluated at t = 0) and the bound-to
// mode; in the scene's own sheet the camera of the scene's current view.
class CGlyphPositionPage : public CGlyphPage {
    Q_OBJECT
public:
    CGlyphPositionPage(CPlot3DObject& object, CSceneWindow& scene, int page, CSceneView* view = nullptr);
    void OnInitDialog() override;
    QComboBox* view_list() const { return views_; }
    CTimeCtrl* control(int k) const { return controls_[static_cast<std::size_t>(k)].get(); }

protected:
    bool Write() override;

private:
    CSceneView* view_;
    QRadioButton *scene_button_, *screen_button_;
    QComboBox* views_;
};

// Colour, material, blending and lighting (kinds 1, 2); the shadow's
// colour, material and blending with its switch (kinds 3, 4).
class CGlyphAppearancePage : public CGlyphPage {
    Q_OBJECT
public:
    CGlyphAppearancePage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    void OnInitDialog() override;
    QCheckBox* default_colour() const { return default_; }
    QCheckBox* enable() const { return enable_; }
    glemmar::CColorList* colours() const { return list_; }

protected:
    bool Write() override;

private:
    bool shadow() const { return kind_ >= 3; }
    void OnDefaultColor();
    void OnEnableAppearance();
    void OnModes();
    QCheckBox* enable_;
    QCheckBox* default_;
    QGroupBox *material_group_, *colour_group_, *blend_group_, *lighting_group_;
    TriState material_, blending_, lighting_;
    QComboBox *face_, *mode_, *source_, *dest_;
    glemmar::CColorList* list_;
    QPushButton* more_;
};

class CGlyphFogPage : public CGlyphPage {
    Q_OBJECT
public:
    CGlyphFogPage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    void OnInitDialog() override;

protected:
    bool Write() override;

private:
    void OnFogMode();
    void OnDefaultColor();
    TriState fog_;
    QComboBox* mode_;
    QLineEdit* density_;
    QCheckBox* default_;
    QGroupBox *behaviour_, *parameters_, *colour_;
    glemmar::CColorList* list_;
    QPushButton* more_;
};

class CGlyphTestPage : public CGlyphPage {
    Q_OBJECT
public:
    CGlyphTestPage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    void OnInitDialog() override;

protected:
    bool ApplyChanges() override;

private:
    TriState depth_, alpha_;
    QComboBox *depth_list_, *alpha_list_;
    QLineEdit* reference_;
};

// The thirteen time-transformation functions and the time-function files
// of a folder.  The installation's files are offered read-only: files the
// user saves go to the user's own "Scene Data/Time Functions".
class CGlyphTimePage : public CGlyphPage {
    Q_OBJECT
public:
    CGlyphTimePage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    void OnInitDialog() override;
    bool ApplyChanges() override;
    // Lists the ".tim" files of the path's folder and loads the path's file.
    bool OpenTimeFile(const std::string& path);
    QComboBox* files() const { return files_; }
    QLineEdit* field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    void OnNew();
    void OnRemove();
    void OnTimeFileChange();

private:
    void ShowTimeFunctions();
    // The folder a file of this name is saved into: the listed folder when
    // it is the user's, else the user's own time-function folder.
    std::string SaveFolder() const;
    bool SaveTimeFile(const std::string& title);
    std::array<CTimeFun, kTimeFileLines> working_;  // Tx .. Ca
    std::array<QLineEdit*, kTimeFileLines> fields_{};
    QGroupBox* group_;
    QComboBox* files_;
    std::string directory_, title_;
};

}  // namespace trevik
