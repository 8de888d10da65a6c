// The options dialog of an energy-window task (density of states, Green
// function, hybridisation, optics, susceptibility): the window's limits in
// Ry or eV, its number of points and the k-mesh divisions.  It edits the
// band window's options, which the task file is written from.
#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace nalbora {

class EnergyWindowTask;

class CComputeEnergyDlg : public QDialog {
    Q_OBJECT
public:
    CComputeEnergyDlg(EnergyWindowTask& task, QWidget* parent);
    // Shows the options' current values.
    void Refresh();

    QLineEdit* lower_field() const { return lower_; }
    QLineEdit* upper_field() const { return upper_; }
    QLineEdit* points_field() const { return points_; }
    QLineEdit* divisions_field() const { return divisions_; }
    QRadioButton* ev_button() const { return ev_; }

private:
    EnergyWindowTask& task_;
    QLineEdit* lower_;
    QLineEdit* upper_;
    QLineEdit* points_;
    QLineEdit* divisions_;
    QRadioButton* ry_;
    QRadioButton* ev_;
    bool refreshing_ = false;
};

}  // namespace nalbora
