#pragma once
// The grid of an embedded table window (deep-core and semi-core states,
// impurity levels and states pointers, group elements); every finished
// change in the grid goes to the model.

#include "setup/table_window.h"
#include "setup/widgets/table_views.h"

#include <functional>

namespace nalbora::setup {

class TableWindowView : public SetupGridView {
public:
    // column_width: the width of every column (the impurity tables make
    // theirs narrower for small orbital moments).
    explicit TableWindowView(TableWindow& table, QWidget* parent = nullptr, int column_width = 50);
    // Shows the model again: its titles and its rows.  Rows the model keeps
    // blank beyond those the grid shows (the model never drops a row) stay
    // hidden.
    void refresh();
    // Called after the user changed a cell's text.
    void set_on_edit(std::function<void()> f) { on_edit_ = std::move(f); }
    // Called with the number shown on a row's button (row + 1) when the
    // button selects the row: the group dialog shows that element.
    void set_on_row_selected(std::function<void(int number)> f);
    TableWindow& table() { return table_; }

private:
    void onGridChanged();

    TableWindow& table_;
    std::function<void()> on_edit_;
};

}  // namespace nalbora::setup
