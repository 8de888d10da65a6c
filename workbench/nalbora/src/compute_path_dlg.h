// The options dialogs of the fat-band task (the path of high-symmetry points
// and the divisions of its segments) and of the Fermi-surface task (the cube
// in the Brillouin zone and its divisions).  They edit the band window's
// options, which the task files are written from.
#pragma once

#include "wbshared/help_dialog.h"

#include <array>

class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace nalbora {

class FatTask;
class FrsTask;

class CComputeFatDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    static constexpr int ROWS = 20;
    CComputeFatDlg(FatTask& task, QWidget* parent);
    void Refresh();
    QSpinBox* divisions() const { return divisions_; }
    QTableWidget* points() const { return points_; }
    // Close, Escape and the close box refuse a point whose coordinates do
    // not evaluate, naming its row, and the dialog stays.
    void reject() override;

private:
    void take_points();
    // Marks the coordinates that do not give three numbers.
    void mark_points();
    FatTask& task_;
    QSpinBox* divisions_;
    QTableWidget* points_;
    bool refreshing_ = false;
};

class CComputeFrsDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CComputeFrsDlg(FrsTask& task, QWidget* parent);
    void Refresh();
    QLineEdit* field(int row, int column) const { return fields_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; }
    QLineEdit* divisions() const { return divisions_; }
    void reject() override;

private:
    FrsTask& task_;
    std::array<std::array<QLineEdit*, 3>, 4> fields_{};
    QLineEdit* divisions_;
    bool refreshing_ = false;
};

}  // namespace nalbora
