/*
 * Keeps a TableWindow and a SetupGridView in step. refresh() copies titles and cells from the
 * model to the grid, and onGridChanged() writes back the cells that differ. Model columns count
 * from 1 and rows from 0.
 */
#include "setup/widgets/table_window_view.h"

namespace nalbora::setup {
namespace {

std::vector<std::string> titles_of(const TableWindow& table) {
    std::vector<std::string> titles;
    for (int c = 1; c <= table.column_count(); ++c) titles.push_back(table.title(c));
    return titles;
}

bool row_empty(const TableWindow& table, int row) {
    for (int c = 1; c <= table.column_count(); ++c)
        if (!table.cell(row, c).empty()) return false;
    return true;
}

}  // namespace

TableWindowView::TableWindowView(TableWindow& table, QWidget* parent, int column_width)
    : SetupGridView(titles_of(table), column_width, 1, parent), table_(table) {
    grid_.SetChangedHandler([this](const GridChange&) { onGridChanged(); });
    refresh();
}

void TableWindowView::set_on_row_selected(std::function<void(int)> f) {
    // An empty function has to clear the handler: wrapped in the lambda below it would look set,
    // and calling it would throw std::bad_function_call.
    if (!f) return grid_.SetRowSelectedHandler({});
    // Listeners get rows counted from 1, so grid row 2 arrives as 3.
    grid_.SetRowSelectedHandler([f = std::move(f)](int row) { f(row + 1); });
}

void TableWindowView::refresh() {
    grid_.RetitleColumns(titles_of(table_));
    // Blank rows at the model's end are left out if the grid doesn't already show them. With 11
    // model rows and lastRow() 9, a blank row 10 is dropped because 11 > 10, and 10 rows are
    // shown.
    int rows = table_.row_count();
    while (rows > grid_.lastRow() + 1 && row_empty(table_, rows - 1)) --rows;
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 1; c <= table_.column_count(); ++c) cells[static_cast<std::size_t>(r)].push_back(table_.cell(r, c));
    grid_.ShowRows(cells);
}

void TableWindowView::onGridChanged() {
    bool changed = false;
    const auto put = [&](int row, int column, const std::string& text) {
        // The row bound comes first, so cell() is not asked for a row past the model's end.
        if (row < table_.row_count() && table_.cell(row, column) == text) return;
        table_.set_cell(row, column, text);
        changed = true;
    };
    const auto rows = grid_.Rows();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 1; c <= table_.column_count(); ++c) {
            const auto& cells = rows[static_cast<std::size_t>(r)];
            // A grid row may hold fewer cells than the model has columns; the rest are written as
            // blank.
            put(r, c, c <= static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c - 1)] : std::string{});
        }
    // Rows deleted in the grid: the model keeps its rows, blank.
    for (int r = static_cast<int>(rows.size()); r < table_.row_count(); ++r)
        for (int c = 1; c <= table_.column_count(); ++c) put(r, c, "");
    // One call for the whole grid change, however many cells it touched, and none if the texts
    // were equal.
    if (changed && on_edit_) on_edit_();
}

}  // namespace nalbora::setup
