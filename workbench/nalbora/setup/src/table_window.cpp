/*
 * Keeps the text of a window's table as rows of cells under column titles, and exchanges it with a
 * CCharArr through get and set. Callers count rows from 0 and columns from 1, and the methods
 * subtract the 1 when they reach into storage. Every row has as many cells as there are titles,
 * which is why new rows are sized from titles_. The static functions at the end build the
 * particular tables with their titles and starting row counts.
 */
#include "setup/table_window.h"

#include "setup/text_tools.h"

#include <stdexcept>

namespace nalbora::setup {

// A negative row count gives no rows. The cells are sized from titles_, not from the parameter,
// which has been moved from; titles_ must therefore stay declared before cells_.
TableWindow::TableWindow(std::vector<std::string> titles, int rows)
    : titles_(std::move(titles)),
      cells_(static_cast<std::size_t>(std::max(rows, 0)), std::vector<std::string>(titles_.size())) {}

void TableWindow::set_column_title(int column, const std::string& title) {
    if (column < 1 || column > column_count()) throw std::invalid_argument("column title index out of range");
    titles_[static_cast<std::size_t>(column - 1)] = title;
}

// Out-of-range indices throw std::out_of_range: row -1 or column 0 turns into a huge unsigned
// index that at() refuses.
const std::string& TableWindow::cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column - 1));
}

void TableWindow::set_cell(int row, int column, const std::string& text) {
    // A bad index is ignored here, whereas a row past the end makes the table grow: row 4 in a
    // table of two rows adds rows 2 to 4.
    if (row < 0 || column < 1 || column > column_count()) return;
    while (row_count() <= row) cells_.emplace_back(titles_.size());
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)] = text;
}

// Counts rows from the top until the first blank cell in column 1, so filled rows below a gap are
// left out. The column test comes first because cell(n, 1) would throw in a table without columns.
int TableWindow::count() const {
    int n = 0;
    while (n < row_count() && column_count() > 0 && !blank_free(cell(n, 1)).empty()) ++n;
    return n;
}

void TableWindow::get(CCharArr& table) const {
    // CCharArr takes the column first and the row second, the reverse of cell().
    for (int i = 0; i < count(); ++i)
        for (int j = 1; j <= column_count(); ++j) table.SetVal(j, i, cell(i, j));
}

// Clears the old text first, so rows beyond n end up blank; the table grows when needed but never
// shrinks. A null table leaves just the blank rows.
void TableWindow::set(const CCharArr* table, int n) {
    for (auto& row : cells_)
        for (auto& c : row) c.clear();
    while (row_count() < n) cells_.emplace_back(titles_.size());
    for (int i = 0; table && i < n; ++i)
        for (int j = 1; j <= column_count(); ++j) set_cell(i, j, table->GetVal(j, i));
}

TableWindow TableWindow::deep_core() { return TableWindow({"State", "n", "l", "j", "# of el.", "Energy (Ry)"}, 11); }
TableWindow TableWindow::semi_core() { return TableWindow({"State", "Energy (Ry)"}, 11); }
TableWindow TableWindow::group() {
    return TableWindow({"Element", "Kovalev Operation", "Axis", "Angle", "Inversion", "Shift (non-symmorphic)"}, 11);
}

namespace {
std::vector<std::string> numbered(int l) {
    // An l-shell has 2(2l + 1) = 4l + 2 states: 2, 6, 10 and 14 for l = 0 to 3. A larger l is held
    // at 14 and a negative one gives no columns.
    const int n = l < 0 ? 0 : l > 3 ? 14 : 4 * l + 2;
    std::vector<std::string> t;
    for (int i = 1; i <= n; ++i) t.push_back(std::to_string(i));
    return t;
}
}  // namespace

TableWindow TableWindow::local_levels(int l) { return TableWindow(numbered(l), 1); }
TableWindow TableWindow::states_pointers(int l) { return TableWindow(numbered(l), 2); }

}  // namespace nalbora::setup
