#include "wbshared/setup_grid.h"

#include <QFontMetrics>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace wbshared {

SetupGrid::SetupGrid(CTableView* view, CTableBuffer* buffer) : CTableCtrl(view, view, buffer) {}

void SetupGrid::InitializeColumns(const std::vector<std::string>& titles, int width) {
    columnsReady_ = false;
    InitializeTable();
    for (std::size_t k = 0; k < titles.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        CTableCtrl::InsertColumn(column, column, width, titles[k]);
    }
    columnsReady_ = true;
}

std::vector<std::string> SetupGrid::Titles() const {
    std::vector<std::string> titles;
    for (int c = 1; c <= ColumnCount; ++c) titles.push_back(ColumnTitle(c));
    return titles;
}

void SetupGrid::RetitleColumns(const std::vector<std::string>& titles) {
    if (titles == Titles()) return;
    std::vector<int> widths;
    for (int c = 1; c <= ColumnCount; ++c) widths.push_back(ColumnWidth(c));
    const int rows = LastRow + 1;
    // The control has no rename of a column: the columns are made again.
    CTableCtrl::EndCellEdit();
    ClearSelection();
    showing_ = true;
    CTableCtrl::DeleteColumn(-1);
    LastRow = rows - 1;
    columnsReady_ = false;
    InitializeTable();
    for (std::size_t k = 0; k < titles.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        CTableCtrl::InsertColumn(column, column, k < widths.size() ? widths[k] : defaultColumnWidth(), titles[k]);
    }
    columnsReady_ = true;
    showing_ = false;
}

void SetupGrid::ShowRows(const std::vector<std::vector<std::string>>& rows) {
    const int wanted = static_cast<int>(rows.size());
    if (EditorOpen()) {
        // An edit whose cell the model has changed meanwhile (a row deleted
        // above it, a file read) would write its old text over the new one.
        const int row = EditorRow();
        const int column = EditorColumn();
        const bool kept = row < wanted && column >= 1 &&
                          column <= static_cast<int>(rows[static_cast<std::size_t>(row)].size()) &&
                          rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)] ==
                              GetCellText(column, row);
        if (!kept) CancelCellEdit();
    }
    showing_ = true;
    if (LastRow + 1 < wanted)
        CTableCtrl::InsertRows(LastRow + 1, wanted - (LastRow + 1));
    else if (LastRow + 1 > wanted)
        CTableCtrl::DeleteRows(wanted, LastRow + 1 - wanted);
    for (int r = 0; r < wanted; ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 1; c <= ColumnCount; ++c)
            SetCellText(c, r, c <= static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c - 1)] : std::string{});
    }
    showing_ = false;
    Redraw();
}

std::vector<std::vector<std::string>> SetupGrid::Rows() const {
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(std::max(LastRow + 1, 0)));
    for (int r = 0; r <= LastRow; ++r)
        for (int c = 1; c <= ColumnCount; ++c) rows[static_cast<std::size_t>(r)].push_back(GetCellText(c, r));
    return rows;
}

void SetupGrid::Begin() {
    if (depth_++ > 0 || showing_) return;
    change_.origin.resize(static_cast<std::size_t>(std::max(LastRow + 1, 0)));
    std::iota(change_.origin.begin(), change_.origin.end(), 0);
    change_.undoable.clear();
}

void SetupGrid::End() {
    if (--depth_ > 0 || showing_) return;
    GridChange change = std::move(change_);
    change_ = {};
    // The grid has the rows the change left; a row the bookkeeping missed is new.
    change.origin.resize(static_cast<std::size_t>(std::max(LastRow + 1, 0)), -1);
    if (changed_) changed_(change);
}

void SetupGrid::Load(platform::Archive& ar) {
    // The block brings its own columns; afterwards they are fixed again.
    columnsReady_ = false;
    showing_ = true;
    try {
        CTableCtrl::Load(ar);
    } catch (...) {
        showing_ = false;
        columnsReady_ = true;
        throw;
    }
    showing_ = false;
    columnsReady_ = true;
    Begin();
    End();
}

int SetupGrid::InsertColumn(int index, int id, int width, std::string title) {
    // Once the columns exist they are fixed: no path adds one.
    if (columnsReady_) return 1;
    return CTableCtrl::InsertColumn(index, id, width, std::move(title));
}

int SetupGrid::DeleteColumn(int index) {
    // Removing one of the fixed columns would shift the others under their
    // titles and into the wrong fields of the model: refused.
    if (columnsReady_ && index != -1) return 0;
    return CTableCtrl::DeleteColumn(index);
}

void SetupGrid::InsertRows(int first, int count) {
    if (showing_ || count <= 0) return CTableCtrl::InsertRows(first, count);
    Begin();
    // An open edit ends first: its cell moves with the rows.
    EndCellEdit();
    const int at = std::clamp(first, 0, LastRow + 1);
    change_.origin.insert(change_.origin.begin() + std::min<std::ptrdiff_t>(at, std::ssize(change_.origin)),
                          static_cast<std::size_t>(count), -1);
    CTableCtrl::InsertRows(first, count);
    End();
}

void SetupGrid::DeleteRows(int first, int count) {
    if (showing_ || count <= 0) return CTableCtrl::DeleteRows(first, count);
    Begin();
    EndCellEdit();
    std::vector<int> removed;
    for (int row = first + count - 1; row >= first; --row) {
        if (row < 0 || row > LastRow || row >= std::ssize(change_.origin)) continue;
        removed.insert(removed.begin(), change_.origin[static_cast<std::size_t>(row)]);
        change_.origin.erase(change_.origin.begin() + row);
    }
    CTableCtrl::DeleteRows(first, count);
    if (recordUndoable_) change_.undoable = std::move(removed);
    End();
}

void SetupGrid::EndCellEdit() {
    if (!EditorOpen()) return;
    Begin();
    CTableCtrl::EndCellEdit();
    End();
}

void SetupGrid::CutCells() {
    if (SelectionMode() == TABLE_SELECT_COLUMNS) {
        // The columns stay; their cells are only copied.
        CopyCells();
        return;
    }
    Begin();
    CTableCtrl::CutCells();
    End();
}

void SetupGrid::PasteCells() {
    // Copied whole columns would be inserted as new columns, which this grid
    // does not take.
    if (SharedBuffer() && SharedBuffer()->mode == TABLE_SELECT_COLUMNS) return;
    Begin();
    CTableCtrl::PasteCells();
    End();
}

void SetupGrid::DeleteCells() {
    if (SelectionMode() == TABLE_SELECT_COLUMNS) return;  // the columns are fixed
    Begin();
    recordUndoable_ = SelectionMode() == TABLE_SELECT_ROWS;
    CTableCtrl::DeleteCells();
    recordUndoable_ = false;
    End();
}

void SetupGrid::UndoCells() {
    const CTableBuffer* undo = UndoBuffer();
    const bool rows = undo && undo->HoldsCells() && undo->mode == TABLE_SELECT_ROWS;
    const int first = undo ? undo->firstRow : -1;
    const int before = LastRow;
    Begin();
    CTableCtrl::UndoCells();
    const bool undone = !(undo && undo->HoldsCells());
    if (rows && undone && first >= 0) {
        // The rows come back where they were: tell the view which ones.
        const int inserted = LastRow - before;
        for (int k = 0; k < inserted && first + k < std::ssize(change_.origin); ++k)
            change_.origin[static_cast<std::size_t>(first + k)] = -2 - k;
    }
    End();
}

void SetupGrid::ShowContextMenu() {
    if (SelectionMode() == TABLE_SELECT_COLUMNS) return;
    CTableCtrl::ShowContextMenu();
}

void SetupGrid::ShowSelectionInfo() {
    if (!rowProperties_) return CTableCtrl::ShowSelectionInfo();
    if (SelectionMode() == TABLE_SELECT_ROWS && SelectedCount() > 0) rowProperties_(SelectedCell(1).y);
}

void SetupGrid::SelectRow(int row) {
    if (rowSelected_) rowSelected_(row);
    CTableCtrl::SelectRow(row);
}

SetupGridView::SetupGridView(const std::vector<std::string>& titles, int column_width, int first_row_number,
                             QWidget* parent)
    : CTableView(parent), grid_(this, &buffer_) {
    grid_.setFirstRowNumber(first_row_number);
    CreateTableWindow(&grid_);
    grid_.InitializeColumns(titles, column_width);
    // A column is at least as wide as its title.
    const QFontMetrics metrics(font());
    for (int column = 1; column <= grid_.columnCount(); ++column) {
        const int needed = metrics.horizontalAdvance(QString::fromStdString(grid_.ColumnTitle(column))) + 12;
        if (needed > grid_.ColumnWidth(column)) grid_.OnHeaderResize(column, needed, true);
    }
}

SetupGridView::~SetupGridView() {
    // The grid's widgets go before the grid.
    DestroyTableWindow();
}

}  // namespace wbshared
