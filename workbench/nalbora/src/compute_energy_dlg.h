// The options dialog of an energy-window task (density of states, Green
// function, hybridisation, optics, susceptibility): the window's limits in
// Ry or eV, its number of points and the k-mesh divisions.  It edits the
// band window's options, which the task file is written from.
#pragma once

#include "wbshared/help_dialog.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace nalbora::setup {
struct BZoneTable;
class BZoneTableView;
}  // namespace nalbora::setup

namespace nalbora {

class EnergyWindowTask;

class CComputeEnergyDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CComputeEnergyDlg(EnergyWindowTask& task, QWidget* parent);
    // Shows the options' current values.
    void Refresh();
    // The susceptibility's q-points: the set-up's table, shown in the
    // dialog, and what "Generate all allowed q-points" starts.
    void SetQPointTable(setup::BZoneTable& points, std::function<void()> generate);
    setup::BZoneTableView* q_point_table() const { return q_view_; }
    QPushButton* generate_button() const { return generate_; }

    QLineEdit* lower_field() const { return lower_; }
    QLineEdit* upper_field() const { return upper_; }
    QLineEdit* points_field() const { return points_; }
    QLineEdit* divisions_field() const { return divisions_; }
    QRadioButton* ev_button() const { return ev_; }
    // Close, Escape and the caption's close box: a field that does not fit
    // is refused where it was typed, and the dialog stays.
    void reject() override;

private:
    EnergyWindowTask& task_;
    QLineEdit* lower_;
    QLineEdit* upper_;
    QLineEdit* points_;
    QLineEdit* divisions_;
    QRadioButton* ry_;
    QRadioButton* ev_;
    QVBoxLayout* q_frame_ = nullptr;
    setup::BZoneTableView* q_view_ = nullptr;
    QPushButton* generate_ = nullptr;
    std::function<void()> generate_q_points_;
    bool refreshing_ = false;
};

}  // namespace nalbora
