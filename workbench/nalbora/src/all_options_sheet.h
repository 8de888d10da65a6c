// "All Options" of the atoms bar: the less frequent settings of a set-up on
// three pages (General, Structure, Common Tasks).  The pages show the
// set-up and write every change into it at once; values the atoms bar shows
// too are handed to it (`copied`) when a field is left or a box clicked.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/ui/property_sheet.h"
#include "setup/setup_model.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nalbora {

class CAllOptionsGeneralPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CAllOptionsGeneralPage(setup::SetupModel& setup, std::function<void()> copied);
    void Refresh();
    void OnSetActive() override { Refresh(); }

    QLineEdit* title;         // 6010
    QCheckBox* spin;          // 6011
    QCheckBox* ls_coupling;   // 6012
    QLineEdit* temperature;   // 5250

private:
    void copy();
    setup::SetupModel& s_;
    std::function<void()> copied_;
    bool refreshing_ = false;
};

class CAllOptionsStructurePage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    CAllOptionsStructurePage(setup::SetupModel& setup, std::function<void()> copied);
    void Refresh();
    void OnSetActive() override { Refresh(); }
    // The lattice-angle rule: with "Use" checked the translations become the
    // unit vectors and only the angles and Ax, By, Cz are editable.
    void UpdateLatticeVectors();

    QLineEdit* title;                               // 5244
    QLineEdit *a, *btoa, *ctoa;                     // 6013, 6014, 6015
    QComboBox* data;                                // 6111
    QCheckBox* use_angles;                          // 6112
    std::array<QLineEdit*, 3> angles{};             // 5242, 5272, 5274
    std::array<std::array<QLineEdit*, 3>, 3> translations{};  // [vector][x, y, z]

private:
    void onUseAngles();
    void onData(int choice);
    void set_translation(std::size_t vector, std::size_t component, const QString& text);
    setup::SetupModel& s_;
    std::function<void()> copied_;
    bool refreshing_ = false;
};

class CAllOptionsTasksPage : public platform::ui::PropertyPage {
    Q_OBJECT
public:
    explicit CAllOptionsTasksPage(setup::SetupModel& setup);
    void Refresh();
    void OnSetActive() override { Refresh(); }
    // The enabling rules of "Use default value" and "Use default matrix".
    void OnUseDefaultValue();
    void OnUseDefaultMatrix();

    QComboBox* forces;                                   // 6109
    QCheckBox* default_compression;                      // 6026
    QLineEdit* vv0;                                      // 6025
    QComboBox* compression;                              // 6029
    QCheckBox* default_strain;                           // 6027
    QComboBox* samples;                                  // 6030
    QLineEdit* value;                                    // 6028
    std::array<std::array<QLineEdit*, 3>, 3> strain{};   // [row][column]

private:
    void applySample();
    void set_strain(std::size_t row, std::size_t column, const QString& text);
    setup::SetupModel& s_;
    bool refreshing_ = false;
};

// The sheet "All Options" with its three pages; modeless, hidden when
// closed and shown again with the same values.  F1 and the caption's "?"
// ask for the help topic of a control.
class CAllOptionsSheet {
public:
    CAllOptionsSheet(setup::SetupModel& setup, std::function<void()> copied, QWidget* parent = nullptr);
    ~CAllOptionsSheet();
    platform::ui::PropertySheet* Sheet() const { return sheet_.get(); }
    CAllOptionsGeneralPage* General() const { return general_; }
    CAllOptionsStructurePage* Structure() const { return structure_; }
    CAllOptionsTasksPage* Tasks() const { return tasks_; }
    // Shows the sheet (when hidden) with the set-up's values and brings it to
    // the top.
    void Show();

private:
    // The ids that F1 and What's This add to the help context base.
    void SetControlIds();
    std::unique_ptr<platform::ui::PropertySheet> sheet_;
    CAllOptionsGeneralPage* general_;
    CAllOptionsStructurePage* structure_;
    CAllOptionsTasksPage* tasks_;
};

}  // namespace nalbora
