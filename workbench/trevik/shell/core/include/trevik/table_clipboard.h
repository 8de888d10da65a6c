#pragma once
// The cell clipboard of the spreadsheet and the operations that move
// blocks of cells, whole columns or whole rows through it: copy, cut,
// delete, paste and the one-step undo of a deletion.  One clipboard is
// shared by every table of the workbench; each table owns another as its
// undo buffer.
//
// Copy, paste and undo work by display position (what the user sees);
// the records and the export work by column index.

#include <string>
#include <string_view>
#include <vector>

namespace trevik {

class DataTable;

enum SelectionMode : int { kNoSelection = 0, kCellBlock = 1, kWholeColumns = 2, kWholeRows = 3 };

// A selection: display positions and rows of its anchor and of its moving
// corner, both inclusive, in either order.
struct TableSelection {
    int mode = kNoSelection;
    int anchor_position = -1, anchor_row = -1;
    int current_position = -1, current_row = -1;

    bool empty() const noexcept { return mode == kNoSelection || anchor_position < 0; }
    int first_position() const noexcept { return std::min(anchor_position, current_position); }
    int last_position() const noexcept { return std::max(anchor_position, current_position); }
    int first_row() const noexcept { return std::min(anchor_row, current_row); }
    int last_row() const noexcept { return std::max(anchor_row, current_row); }
    long long cell_count() const noexcept {
        return empty() ? 0 : static_cast<long long>(last_row() - first_row() + 1) * (last_position() - first_position() + 1);
    }
};

struct ClipCell {
    int position;  // display position in the source
    int row;
    std::string text;
};

struct ClipColumn {
    int width;
    int role;
    std::string title;
};

class TableClipboard {
public:
    void Clear();
    bool empty() const noexcept { return cells.empty(); }

    int mode = kNoSelection;
    // Whole columns: the number of columns and the source's last row
    // index; whole rows: the source's column count and the number of rows.
    int block_x = 0, block_y = 0;
    std::vector<ClipCell> cells;      // column by column, top to bottom
    std::vector<ClipColumn> columns;  // whole columns only, left to right
    // Undo only: where the deleted block was, and the table's shape right
    // after the deletion.
    int source_first_index = -1, source_first_row = -1, source_first_position = -1;
    int source_column_count = -1, source_last_row = -1;
};

// Fills the clipboard from the selection (copy into the shared clipboard,
// or save for undo).
void CopyCells(const DataTable& table, const TableSelection& selection, TableClipboard& clipboard);
// Copy, then empty the selected cells (cell block) or remove the selected
// columns or rows.
void CutCells(DataTable& table, const TableSelection& selection, TableClipboard& shared);
// Saves for undo, then empties or removes as cut does, and records where
// the block was.
void DeleteCells(DataTable& table, const TableSelection& selection, TableClipboard& undo);

// Where a paste goes: a cell block goes to the cell (position, row), whole
// columns in front of the column at display position `position`, whole
// rows in front of row `row`.
struct PasteTarget {
    int position = 1;
    int row = 0;
};
// Whether the clipboard can be pasted onto this selection: a cell block
// onto any cell, whole columns onto a column selection, whole rows onto a
// row selection.
bool CanPaste(const TableClipboard& clipboard, int selection_mode, bool have_cell);
// Writes the clipboard into the table, adding columns and rows where it
// needs them.  Returns the first display position written to.
int PasteCells(DataTable& table, const TableClipboard& clipboard, PasteTarget target);
// Undo is offered only while the table has the shape it had right after
// the deletion.
bool CanUndo(const TableClipboard& undo, const DataTable& table);
// Puts the deleted block back and empties the undo buffer.  Returns the
// first display position written to, -1 when undo was not possible.
int UndoCells(DataTable& table, TableClipboard& undo);

// The selection as text for the system clipboard: rows on lines, cells
// separated by tabs, in display order.
std::string SelectionText(const DataTable& table, const TableSelection& selection);
// A cell block from text of the system clipboard (tab-separated cells,
// one row a line; a CR before LF is dropped).
TableClipboard BlockFromText(std::string_view text);

}  // namespace trevik
