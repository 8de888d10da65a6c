#pragma once
// The cell buffer of the table family: the clipboard a table shares with its
// in-cell editor (owned by the hosting view), and the one-step undo snapshot
// each table keeps of its last delete.
//
// Element 0 of the three arrays is special: cells[0] is the extent of the
// copy, (0, 0) for cells, (copied columns, source LastRow) for whole columns
// and (source ColumnCount, copied rows) for whole rows; rects[0] and
// texts[0] are unused.  Elements 1..count are the cells, column by column in
// display order and top to bottom within a column: their rectangle at
// selection time, (display position of the column at copy time, row) and
// text.  A column copy appends one entry per copied column after the cells:
// the row-0 rectangle (its width is the column width), (column id, 0) and
// the column title.

#include "platform/geometry.h"

#include <string>
#include <vector>

// Selection and copy modes.
enum TableSelectionMode : int {
    TABLE_SELECT_NONE = 0,
    TABLE_SELECT_CELLS = 1,
    TABLE_SELECT_COLUMNS = 2,
    TABLE_SELECT_ROWS = 3,
};

class CTableBuffer {
public:
    CTableBuffer() { Clear(); }

    // Empties the arrays, count and mode 0, the undo record -1.
    void Clear();

    bool HoldsCells() const noexcept { return count > 0; }

    int count = 0;
    int mode = TABLE_SELECT_NONE;
    std::vector<platform::CRect> rects;
    std::vector<platform::CPoint> cells;
    std::vector<std::string> texts;

    // Undo record, set by the table's delete and by a paste of cells (then
    // the cells hold what the paste wrote over).
    int firstColumn = -1;      // column index of the first removed cell
    int firstRow = -1;         // its row
    int firstPosition = -1;    // its display position before the removal
    int columnCountAt = -1;    // ColumnCount after the removal
    int lastRowAt = -1;        // LastRow after the removal
    int addedRows = 0;         // rows and columns the paste added, which
    int addedColumns = 0;      // its undo removes again
};
