#pragma once
// The bar at the top of a form window: the target column and the default
// data table, the row and datum ranges, Apply and Undo, and whether graphs
// are redrawn and each Apply or Undo confirmed.  In grid mode (set by the
// grid bar) Apply writes the grid instead of the expression.
//
// A form is applied again when a project variable it uses changes, but
// only after the user has applied it in this session: a project from
// elsewhere runs nothing (its special functions may be programs) before
// the user's own Apply.

#include <QCheckBox>
#include <QWidget>

#include <array>
#include <string>

#include "column_list.h"
#include "fenwic/handles.h"
#include "glemmar/bar_button.h"
#include "spin_edit.h"
#include "trevik/fits/transform.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFormGNFrm;
class CTransformEdit;
using fenwic::HTREEITEM;

class CFormGNBar : public QWidget {
    Q_OBJECT
public:
    CFormGNBar(CFormGNFrm& frame, QWidget* parent);
    ~CFormGNBar() override;

    void Initialize(const std::string& target, const std::string& table);
    // The user's Apply and Undo (buttons, explorer items).
    void Apply();
    void Undo();
    // A project variable changed.
    void ApplyForVariable(const std::string& name);
    // An explorer event on one of the bar's items; false for another item.
    bool OnTreeSelect(HTREEITEM item);
    // The grid bar entered or left grid mode.
    void OnGridMode(bool grid_mode);

    void Load(platform::Archive& archive);
    void Store(platform::Archive& archive) const;

    glemmar::CBarButton* apply_button() const { return apply_; }
    glemmar::CBarButton* undo_button() const { return undo_; }
    CColumnList* target_list() const { return target_list_; }
    CColumnList* table_list() const { return table_list_; }
    QCheckBox* all_rows_box() const { return all_rows_; }
    QCheckBox* all_data_box() const { return all_data_; }
    CSpinEdit* range_edit(int k) const { return ranges_[static_cast<std::size_t>(k)]; }
    const std::string& target() const { return target_column_; }
    const std::string& default_table() const { return default_table_; }
    bool armed() const { return armed_; }
    HTREEITEM item(int k) const { return items_[static_cast<std::size_t>(k)]; }

private:
    // 1 enables, 0 disables, -1 leaves the button.
    void EnableApply(int flag);
    void EnableUndo(int flag);
    void Run();
    void OnTarget();
    void UpdateRanges();
    TransformRange Range() const;
    CTransformEdit* editor() const;

    CFormGNFrm& frame_;
    bool initialising_ = true;
    bool armed_ = false;
    std::array<HTREEITEM, 3> items_{};
    std::string default_table_, target_column_, trigger_;
    int send_redraw_ = 1;
    int confirm_ = 1;

    glemmar::CBarButton* apply_;
    glemmar::CBarButton* undo_;
    QCheckBox* all_rows_;
    QCheckBox* all_data_;
    std::array<CSpinEdit*, 4> ranges_{};  // from row, to row, from datum, to datum
    QCheckBox* redraw_;
    QCheckBox* confirm_box_;
    CColumnList* target_list_;
    CColumnList* table_list_;
};

}  // namespace trevik
