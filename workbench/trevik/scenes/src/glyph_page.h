#pragma once
// What every property page of a 3D object shares: the object and its
// scene, the kind (1 the scene's defaults, 2 an object, 3 the scene's
// shadow defaults, 4 an object's shadow) and the page number, the modified
// state and the object's page flags, the apply sequence, time functions
// bound to an edit field and a slider (and a colour list), the live redraw
// while a slider moves, and the Default / Enable / Disable triples.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "time_ctrl.h"
#include "trevik/scenes/plot3d_object.h"

class QCheckBox;
class QGridLayout;
class QLayout;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QPushButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CSceneWindow;

// The titles of the files of a folder whose extension is exactly
// `extension`, sorted; the current directory of the process stays.
std::vector<std::string> FileTitles(const std::string& folder, const std::string& extension);
// A folder as a group box shows it: ".../<last folder>/" for a deep one.
QString FolderCaption(const std::string& folder);
// The folder (with a final '/') and the title of a file's path; false, with
// "Cannot find directory <folder>" shown, when the folder is none.
bool FolderAndTitle(const std::string& path, std::string& folder, std::string& title);

// Removes a listed file of a folder; false, with the reason shown, for a
// folder of the installation (read only) or a file that could not go.
bool RemoveListedFile(const std::string& installation, const std::string& folder, const std::string& path,
                      const std::string& what);

// "Default", "Enable", "Disable": -1, 1, 0.
struct TriState {
    QRadioButton* standard = nullptr;
    QRadioButton* enable = nullptr;
    QRadioButton* disable = nullptr;
    void Set(int value);
    // The checked button's value, `stored` when none is checked.
    int Get(int stored) const;
    void SetEnabled(bool enabled);
};

class CGlyphPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CGlyphPage(const QString& title, CPlot3DObject& object, CSceneWindow& scene, int kind, int page);
    ~CGlyphPage() override;

    void MarkModified(bool modified);
    bool OnApply() override { return ApplyChanges(); }
    // Commits every bound control, the page's own writes, the redraw.
    virtual bool ApplyChanges();
    int page_number() const { return page_; }
    QCheckBox* redraw_during() const { return during_; }
    QCheckBox* redraw_after() const { return after_; }

protected:
    // The page's own writes into the object, after the controls are
    // committed; false refuses the apply.
    virtual bool Write() { return true; }
    // A bound row: label, edit field and (optionally) a slider with end
    // labels; the control is owned by the page.
    CTimeCtrl* AddRow(QGridLayout* grid, int row, const QString& label, bool slider, const QString& low = {},
                      const QString& high = {});
    // The "Redraw during slide:" and ",    after slide:" boxes.
    QWidget* RedrawBoxes();
    TriState AddTriState(QGroupBox* group, const QString& enable = QStringLiteral("Enable"),
                         const QString& disable = QStringLiteral("Disable"), const QString& standard = QStringLiteral("Default"));
    glemmar::CColorList* AddColourList(QWidget* parent, QPushButton** more);
    // A colour picked in the list goes into the red, green, blue controls.
    void OnColourPicked(glemmar::CColorList* list, CTimeCtrl* r, CTimeCtrl* g, CTimeCtrl* b);
    void OnColourButton(glemmar::CColorList* list, CTimeCtrl* r, CTimeCtrl* g, CTimeCtrl* b);
    // Marks the page when the user edits or switches anything.
    void Watch(QWidget* control);
    // The "Bound to" row with its "scene" and "screen" buttons.
    QLayout* AddBoundTo(QRadioButton** scene, QRadioButton** screen);

    CPlot3DObject& object_;
    CSceneWindow& window_;
    int kind_;
    int page_;
    bool initialising_ = true;
    int item_height_ = 16;
    std::vector<std::unique_ptr<CTimeCtrl>> controls_;

private:
    void OnSlider(CTimeCtrl* control, bool released);
    QCheckBox* during_ = nullptr;
    QCheckBox* after_ = nullptr;
};

}  // namespace trevik
