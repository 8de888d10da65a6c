/*
 * Copies, cuts, deletes, pastes and restores blocks of cells, whole columns or whole rows, and
 * converts blocks to and from tabbed text. Selections and clipboard cells use display positions,
 * which column_at turns into column indices at each access. Copying fills a TableClipboard, and
 * both PasteCells and UndoCells go through Restore, which makes room according to the mode and
 * then writes the cells. Cells are kept column by column with rows ascending, so the first and
 * last cell are opposite corners, from which the block's size is worked out.
 */
#include "trevik/table_clipboard.h"

#include <algorithm>
#include <stdexcept>

#include "trevik/data_table.h"

namespace trevik {

void TableClipboard::Clear() { *this = TableClipboard{}; }

void CopyCells(const DataTable& table, const TableSelection& selection, TableClipboard& clipboard) {
    // Cleared before the test, so copying an empty selection leaves an empty clipboard, not the
    // previous content.
    clipboard.Clear();
    if (selection.empty()) return;
    const int first_row = selection.first_row(), last_row = selection.last_row();
    clipboard.cells.reserve(static_cast<std::size_t>(selection.cell_count()));
    for (int p = selection.first_position(); p <= selection.last_position(); ++p) {
        const DataColumn& column = table.column(table.column_at(p));
        // Positions and rows are those of the source; WriteBlock later takes them relative to the
        // block's corner.
        for (int row = first_row; row <= last_row; ++row) clipboard.cells.push_back({p, row, column.cell(row)});
    }
    if (selection.mode == kWholeRows) {
        // For whole rows, block_x is the number of columns the table must have and block_y the
        // number of rows to insert.
        clipboard.block_x = table.column_count();
        clipboard.block_y = last_row - first_row + 1;
    }
    if (selection.mode == kWholeColumns) {
        for (int p = selection.first_position(); p <= selection.last_position(); ++p) {
            const DataColumn& column = table.column(table.column_at(p));
            // Besides its cells a column keeps width, role and name, enough for InsertColumn to
            // build a new one; connections and notes are not carried.
            clipboard.columns.push_back({column.width(), column.role(), column.name()});
        }
        clipboard.block_x = static_cast<int>(clipboard.columns.size());
        // Here block_y is the last row index, not a row count as for whole rows; Restore compares
        // it with last_row().
        clipboard.block_y = table.last_row();
    }
    clipboard.mode = selection.mode;
}

namespace {

// Takes away what was selected: a block of cells is emptied in place, while whole columns and rows
// are deleted and the table shrinks.
void EmptyOrRemove(DataTable& table, const TableSelection& selection) {
    switch (selection.mode) {
        case kCellBlock:
            for (int p = selection.first_position(); p <= selection.last_position(); ++p) {
                DataColumn& column = table.column(table.column_at(p));
                for (int row = selection.first_row(); row <= selection.last_row(); ++row) column.set_cell(row, {});
            }
            break;
        case kWholeColumns:
            // The order is read again before each deletion.
            for (int p = selection.last_position(); p >= selection.first_position(); --p)
                table.DeleteColumn(table.column_at(p));
            break;
        case kWholeRows:
            table.DeleteRows(selection.first_row(), selection.last_row() - selection.first_row() + 1);
            break;
        default: break;
    }
}

void AppendColumnsUpTo(DataTable& table, int count) {
    while (table.column_count() < count) table.InsertColumn(table.column_count() + 1, -1, kNewColumnWidth, "");
}

}  // namespace

void CutCells(DataTable& table, const TableSelection& selection, TableClipboard& shared) {
    if (selection.empty()) return;
    // The copy must come first, as the cells are gone afterwards.
    CopyCells(table, selection, shared);
    EmptyOrRemove(table, selection);
}

void DeleteCells(DataTable& table, const TableSelection& selection, TableClipboard& undo) {
    if (selection.empty()) return;
    CopyCells(table, selection, undo);
    // Read before the removal, while the selected column still exists and has its old index.
    const int first_index = table.column_at(selection.first_position());
    EmptyOrRemove(table, selection);
    undo.source_first_position = selection.first_position();
    undo.source_first_index = first_index;
    undo.source_first_row = selection.first_row();
    // The table's size after the deletion is what CanUndo compares, so it cannot be taken earlier.
    undo.source_column_count = table.column_count();
    undo.source_last_row = table.last_row();
}

bool CanPaste(const TableClipboard& clipboard, int selection_mode, bool have_cell) {
    if (clipboard.empty()) return false;
    // A block of cells needs just a current cell; whole columns or rows need a selection of the
    // same kind.
    if (clipboard.mode == kCellBlock) return have_cell;
    return clipboard.mode == selection_mode;
}

namespace {

// Writes the cells and returns the first display position.
int WriteBlock(DataTable& table, const TableClipboard& clipboard, int tp, int tr) {
    if (clipboard.empty()) return tp;
    const ClipCell& first = clipboard.cells.front();
    const ClipCell& last = clipboard.cells.back();
    const int first_position = std::min(first.position, last.position);
    const int first_row = std::min(first.row, last.row);
    for (const ClipCell& cell : clipboard.cells) {
        // Shifts the block so that its corner lands on tp, tr: copied from positions 3 to 4 and
        // rows 5 to 6 and written at 1, 0, the cell at 4, 6 goes to 2, 1.
        const int position = tp + (cell.position - first_position);
        const int row = tr + (cell.row - first_row);
        if (position < 1 || position > table.column_count() || row < 0 || row > table.last_row())
            throw std::invalid_argument("the cell clipboard does not fit the table");
        table.column(table.column_at(position)).set_cell(row, cell.text);
    }
    return tp;
}

// Run before Restore, whose size helpers take the front and back cell and so need at least one.
void CheckConsistent(const TableClipboard& clipboard) {
    if (clipboard.empty()) throw std::invalid_argument("the cell clipboard is empty");
    if (clipboard.mode == kWholeColumns && static_cast<int>(clipboard.columns.size()) != clipboard.block_x)
        throw std::invalid_argument("the cell clipboard's columns do not match its count");
}

int BlockWidth(const TableClipboard& clipboard) {
    const ClipCell& first = clipboard.cells.front();
    const ClipCell& last = clipboard.cells.back();
    return std::abs(last.position - first.position) + 1;
}

int BlockHeight(const TableClipboard& clipboard) {
    const ClipCell& first = clipboard.cells.front();
    const ClipCell& last = clipboard.cells.back();
    return std::abs(last.row - first.row) + 1;
}

// Makes room for the block, then writes it. A block of cells overwrites and extends the table only
// where it sticks out; whole columns and rows are inserted and push the existing ones aside.
int Restore(DataTable& table, const TableClipboard& clipboard, int tp, int tr) {
    switch (clipboard.mode) {
        case kCellBlock:
            AppendColumnsUpTo(table, tp + BlockWidth(clipboard) - 1);
            // With last row 9, a block 4 high at row 8 reaches row 11, so 8 + 4 - 1 - 9 = 2 rows
            // are appended.
            if (tr + BlockHeight(clipboard) - 1 > table.last_row())
                table.InsertRows(table.last_row() + 1, tr + BlockHeight(clipboard) - 1 - table.last_row());
            break;
        case kWholeColumns:
            // Rows are added before the columns, so that the new columns are created at full
            // height.
            if (table.last_row() < clipboard.block_y) table.InsertRows(table.last_row() + 1, clipboard.block_y - table.last_row());
            tp = std::clamp(tp, 1, table.column_count() + 1);
            // All go in at the same place, so the last is inserted first: for A and B at 2, B goes
            // to 2 and then A pushes it to 3. InsertColumn uses tp as index and display position
            // alike.
            for (auto column = clipboard.columns.rbegin(); column != clipboard.columns.rend(); ++column)
                table.InsertColumn(tp, column->role, column->width, column->title);
            tr = 0;
            break;
        case kWholeRows:
            AppendColumnsUpTo(table, clipboard.block_x);
            tp = 1;
            table.InsertRows(tr, clipboard.block_y);
            break;
        default: throw std::invalid_argument("the cell clipboard has no mode");
    }
    return WriteBlock(table, clipboard, tp, tr);
}

}  // namespace

int PasteCells(DataTable& table, const TableClipboard& clipboard, PasteTarget target) {
    CheckConsistent(clipboard);
    int tp = target.position, tr = target.row;
    if (clipboard.mode == kWholeColumns) tr = 0;
    if (clipboard.mode == kWholeRows) tp = 1;
    // One past the last row is allowed, so a block can be pasted below the table.
    tr = std::clamp(tr, 0, std::max(0, table.last_row() + 1));
    return Restore(table, clipboard, std::max(1, tp), tr);
}

// Compares the table's size with that after the deletion; a differing column count or last row
// means the remembered place no longer holds.
bool CanUndo(const TableClipboard& undo, const DataTable& table) {
    return !undo.empty() && undo.source_column_count == table.column_count() && undo.source_last_row == table.last_row();
}

// Puts deleted cells back and returns the first display position, or -1 if the undo no longer
// applies. The record is cleared after success, so it works once.
int UndoCells(DataTable& table, TableClipboard& undo) {
    if (!CanUndo(undo, table)) return -1;
    CheckConsistent(undo);
    int tp = 1;
    int tr = undo.source_first_row;
    switch (undo.mode) {
        case kCellBlock:
            // The column is found by index, since it may have been moved to another position after
            // its cells were emptied.
            tp = table.column_count() >= 1 ? table.position_of(undo.source_first_index) : 1;
            break;
        case kWholeColumns: tp = std::max(1, undo.source_first_position); break;
        default: break;
    }
    const int written = Restore(table, undo, tp, tr);
    undo.Clear();
    return written;
}

// Puts tabs between cells and a newline after each row, the last included, so a 2 by 2 block gives
// "a\tb\nc\td\n".
std::string SelectionText(const DataTable& table, const TableSelection& selection) {
    std::string text;
    if (selection.empty()) return text;
    for (int row = selection.first_row(); row <= selection.last_row(); ++row) {
        for (int p = selection.first_position(); p <= selection.last_position(); ++p) {
            if (p > selection.first_position()) text += '\t';
            text += table.column(table.column_at(p)).cell(row);
        }
        text += '\n';
    }
    return text;
}

// Splits text into a block of cells at position 1, row 0. A final newline adds no row, but an
// empty line in between becomes a row with one empty cell.
TableClipboard BlockFromText(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lines ending in "\r\n" would otherwise leave the "\r" in their last cell.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string>& cells = rows.emplace_back();
        std::size_t from = 0;
        while (true) {
            const std::size_t tab = line.find('\t', from);
            cells.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        start = end + 1;
    }
    TableClipboard block;
    if (rows.empty()) return block;
    std::size_t width = 0;
    for (const auto& cells : rows) width = std::max(width, cells.size());
    block.mode = kCellBlock;
    block.cells.reserve(width * rows.size());
    // Column by column, as in CopyCells, with short rows filled up so that the last cell is the
    // far corner: "a\tb\nc" gives a, c, b and an empty cell.
    for (std::size_t c = 0; c < width; ++c)
        for (std::size_t r = 0; r < rows.size(); ++r)
            block.cells.push_back({static_cast<int>(c) + 1, static_cast<int>(r),
                                   c < rows[r].size() ? rows[r][c] : std::string()});
    return block;
}

}  // namespace trevik
