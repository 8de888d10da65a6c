#pragma once
// The bar at the top of a fits window.  The user picks a curve or surface
// (its data connection), a fitting routine and, in the grid bar, the output
// grid, and presses "&Make Fit": every datum of the function column (and of
// the error column) is fitted onto the grid, the result goes into a data
// table, and the curve or surface may be bound to it; "&Undo" takes that
// back, data included.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "connection_list.h"
#include "curve_fit_bars.h"
#include "fenwic/handles.h"
#include "glemmar/bar_button.h"
#include "spin_edit.h"
#include "trevik/fits/argument_grid.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFitsGNFrm;
class DataConnection;
class DataTable;
using fenwic::HTREEITEM;

// The "Fitting routine:" combo: the routines of the customisation record
// that compute.
class CFitsGNList : public QComboBox {
    Q_OBJECT
public:
    CFitsGNList(CTrevikFrame& workbench, QWidget* parent);
    // Lists the routines; selects the one whose name starts with `select`.
    void FillRoutines(const std::string& select);
    // The kind of the selected routine, 0 for none.
    int SelectedKind() const;

private:
    CTrevikFrame& workbench_;
    std::vector<int> kinds_;
};

class CFitsGNBar : public QWidget {
    Q_OBJECT
public:
    CFitsGNBar(CFitsGNFrm& frame, QWidget* parent);
    ~CFitsGNBar() override;

    void InitializeBar(const std::string& owner, const std::string& routine);
    void LoadBar(platform::Archive& archive, const std::string& what);
    void StoreBar(platform::Archive& archive) const;
    // The "Make Fit" and "Undo Fit" items run their commands.
    bool OnTreeSelect(HTREEITEM item);
    void OnVariableChanged(const std::string& name);

    void MakeFit();
    void Undo();

    CDataConnectionList* owner_list() const { return owner_list_; }
    CFitsGNList* routine_list() const { return routine_list_; }
    glemmar::CBarButton* fit_button() const { return fit_; }
    glemmar::CBarButton* undo_button() const { return undo_; }
    QCheckBox* all_data_box() const { return all_data_; }
    CSpinEdit* datum_edit(int k) const { return data_[static_cast<std::size_t>(k)]; }
    QLineEdit* table_edit() const { return table_; }
    CCurveFitBar* routine_bar() const { return routine_bar_.get(); }
    DataConnection* owner() const { return owner_; }
    HTREEITEM item(int k) const { return items_[static_cast<std::size_t>(k)]; }

private:
    // What Make Fit produced, for its undo.
    struct Rebinding {
        std::array<std::string, 3> tables, columns;  // the owner's binding before
        std::string result_table;                    // the table the fit wrote
        std::array<std::string, 3> result_columns;   // its columns, by role ("" for none)
        bool created = false;                        // made by the fit
        std::vector<std::uint8_t> replaced;          // the table's record before, when it was replaced
    };

    void OnOwner();
    void OnRoutine();
    void SetRoutine(int kind);
    void UpdateButtons();
    // Make Fit without its frame: the message of a failure, "" on success.
    std::string Fit(std::vector<std::string>& notes);
    void Rebind();
    void ShowGrid(int dimensions, const ArgumentGrid& grid);
    CTrevikFrame& workbench() const;

    CFitsGNFrm& frame_;
    bool initialising_ = true;
    std::array<HTREEITEM, 3> items_{};
    std::string owner_name_, routine_name_;
    int all_data_flag_ = 1;
    std::unique_ptr<CCurveFitBar> routine_bar_;
    DataConnection* owner_ = nullptr;
    int routine_kind_ = 0;
    bool undo_available_ = false;
    Rebinding rebinding_;

    glemmar::CBarButton* fit_;
    glemmar::CBarButton* undo_;
    QCheckBox* all_data_;
    std::array<CSpinEdit*, 2> data_{};
    CDataConnectionList* owner_list_;
    CFitsGNList* routine_list_;
    QLineEdit* table_;
    // The grid found in the owner's argument column (shown, not edited).
    std::array<QCheckBox*, 3> found_kinds_{};
    std::array<QLineEdit*, 3> found_points_{}, found_min_{}, found_max_{};
};

}  // namespace trevik
