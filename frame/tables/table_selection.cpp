// Selection of cells, whole columns and whole rows, and the cell buffers:
// copy, cut, paste, delete and the one-step undo of the last delete.
#include "frame/table_ctrl.h"

#include "platform/prompt.h"

#include <algorithm>
#include <stdexcept>

// Keeps a rectangular selection of table cells and moves its contents between the table, the
// shared copy buffer, the undo buffer and tab-separated text. Selections and buffers share one
// layout: entry 0 is set aside (the anchor of a selection, or block totals in a buffer) and the
// cells follow from entry 1, column by column. SelectCells builds that run, CopySelectionInto
// turns it into a buffer, and PlaceBuffer writes a buffer back once a paste or undo has made room.
// Column numbers and display positions differ; order_ and DisplayPosition convert between them.
platform::CPoint CTableCtrl::SelectedCell(int k) const {
    if (k < 0 || k > selectedCount_)
        throw std::out_of_range("CTableCtrl::SelectedCell: index " + std::to_string(k) + " outside the selection");
    return selectedCells_[k];
}

// The first call sets the anchor. Later calls rebuild the rectangle between that anchor and the
// given cell, so a selection can shrink as well as grow. A column without a display position or a
// row outside 0 to LastRow changes nothing.
void CTableCtrl::SelectCells(int column, int row) {
    if (ColumnCount <= 0) return;
    if (DisplayPosition(column) < 1 || row < 0 || row > LastRow) return;
    // An anchor whose column or row has gone since starts the selection afresh.
    if (selectedCount_ > 0 && (DisplayPosition(selectedCells_[0].x) < 1 || selectedCells_[0].y > LastRow))
        selectedCount_ = 0;
    if (selectedCount_ == 0) {
        selectedCells_.assign(1, platform::CPoint{column, row});
        selectedRects_.assign(1, GetCellRect(column, row));
        // The anchor is stored twice: as entry 0, which survives later extensions, and as entry 1,
        // the one selected cell.
        selectedCells_.push_back(selectedCells_[0]);
        selectedRects_.push_back(selectedRects_[0]);
        selectedCount_ = 1;
        RepaintWindow();
        return;
    }
    const platform::CPoint anchor = selectedCells_[0];
    // The rectangle spans display positions, since columns may have been moved: with the order 1,
    // 3, 2 a selection from column 1 to column 3 covers positions 1 and 2 and leaves column 2 out.
    int firstPosition = DisplayPosition(anchor.x);
    int lastPosition = DisplayPosition(column);
    if (firstPosition > lastPosition) std::swap(firstPosition, lastPosition);
    const int firstRow = std::min(anchor.y, row);
    const int lastRow = std::max(anchor.y, row);
    selectedCells_.resize(1);
    selectedRects_.resize(1);
    // Columns outside, rows inside: BlockSize, CellsAsText and PlaceBuffer rely on this order and
    // on the last entry being the corner opposite the first.
    for (int position = firstPosition; position <= lastPosition; ++position) {
        const int c = order_[position];
        for (int r = firstRow; r <= lastRow; ++r) {
            selectedCells_.push_back({c, r});
            selectedRects_.push_back(GetCellRect(c, r));
        }
    }
    selectedCount_ = static_cast<int>(selectedCells_.size()) - 1;
    RepaintWindow();
}

// Keeps one entry in both lists instead of emptying them, so slot 0 still exists; the old anchor
// in it is ignored because selectedCount_ is 0.
void CTableCtrl::ClearSelection() {
    selectedCells_.resize(1);
    selectedRects_.resize(1);
    selectedCount_ = 0;
    selectionMode_ = TABLE_SELECT_NONE;
    RepaintWindow();
}

void CTableCtrl::DragSelect(int x, int y) {
    if (ColumnCount < 0 || LastRow < 0) return;
    int column = 0;
    int row = 0;
    platform::CRect rect;
    const int inside = HitTestCell(x, y, column, row, rect);
    if (editorOpen_) {
        if (!inside) return;
        // Read before EndCellEdit closes the editor these fields describe; the edited cell is then
        // handed to SelectCells as the start of the selection.
        const int anchorColumn = editorColumn_;
        const int anchorRow = editorRow_;
        EndCellEdit();
        SelectCells(anchorColumn, anchorRow);
    }
    ClampToTable(column, row);
    if (selectedCount_ > 0) {
        const platform::CPoint last = selectedCells_[selectedCount_];
        if (last.x != column || last.y != row) {
            SelectCells(column, row);
            selectionMode_ = TABLE_SELECT_CELLS;
        }
    }
}

// Selects from row 0 to LastRow. With Shift held and columns already selected the old anchor
// stays, so the block runs from the first chosen column to this one; otherwise it starts afresh.
void CTableCtrl::SelectColumn(int column) {
    if (ColumnCount < 0 || LastRow < 0) return;
    EndCellEdit();
    if (selectionMode_ != TABLE_SELECT_COLUMNS || !shiftDown_) ClearSelection();
    selectionMode_ = TABLE_SELECT_COLUMNS;
    // The anchor in row 0 matters later: copying and removing recognise a selected column by its
    // cell in row 0.
    if (selectedCount_ == 0) SelectCells(column, 0);
    SelectCells(column, LastRow);
}

// The same scheme turned round: the anchor sits in the first displayed column and the selection
// extends to the last. At least one column is needed, because order_[1] is read.
void CTableCtrl::SelectRow(int row) {
    if (ColumnCount < 1 || LastRow < 0) return;
    EndCellEdit();
    if (selectionMode_ != TABLE_SELECT_ROWS || !shiftDown_) ClearSelection();
    selectionMode_ = TABLE_SELECT_ROWS;
    if (selectedCount_ == 0) SelectCells(order_[1], row);
    SelectCells(order_[ColumnCount], row);
}

// ---- buffers ---------------------------------------------------------------------------

void CTableCtrl::CopySelectionInto(CTableBuffer& buffer) {
    buffer.Clear();
    buffer.rects.assign(1, platform::CRect{});
    buffer.cells.assign(1, platform::CPoint{});
    buffer.texts.assign(1, std::string());
    for (int k = 1; k <= selectedCount_; ++k) {
        const platform::CPoint cell = selectedCells_[k];
        buffer.texts.push_back(GetCellText(cell.x, cell.y));
        buffer.rects.push_back(selectedRects_[k]);
        // Stores the display position instead of the column number, so that BlockSize gets the
        // width by subtraction even after columns have been moved.
        buffer.cells.push_back({DisplayPosition(cell.x), cell.y});
    }
    buffer.count = selectedCount_;
    buffer.mode = selectionMode_;
    if (selectionMode_ == TABLE_SELECT_ROWS) {
        int rows = 0;
        for (int k = 1; k <= selectedCount_; ++k)
            if (selectedCells_[k].x == selectedCells_[1].x) ++rows;
        // For rows, slot 0 holds the number of columns and of rows: 2 rows of a 4-column table
        // give {4, 2} with 8 cells.
        buffer.cells[0] = {ColumnCount, rows};
    } else if (selectionMode_ == TABLE_SELECT_COLUMNS) {
        // Titles, rectangles and ids of the columns go behind the cells, beyond count, where
        // ReinsertColumns looks for them. Two columns in a table with LastRow 2 give cells 1 to 6,
        // column entries 7 and 8, and {2, 2} in slot 0, whose y is a last row index and not a row
        // count.
        int columns = 0;
        for (int k = 1; k <= selectedCount_; ++k) {
            const platform::CPoint cell = selectedCells_[k];
            if (cell.y != 0) continue;
            buffer.texts.push_back(ColumnTitle(cell.x));
            buffer.rects.push_back(selectedRects_[k]);
            buffer.cells.push_back({ColumnId(cell.x), 0});
            ++columns;
        }
        buffer.cells[0] = {columns, LastRow};
    }
}

void CTableCtrl::CopyCells() {
    if (!sharedBuffer_) return;
    CopySelectionInto(*sharedBuffer_);
    if (window_ && sharedBuffer_->HoldsCells()) window_->CellsCopied(CellsAsText(*sharedBuffer_));
}

std::string CTableCtrl::CellsAsText(const CTableBuffer& buffer) {
    int width = 0;
    int height = 0;
    BlockSize(buffer, width, height);
    // The buffer runs column by column; the text runs row by row.
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(height),
                                               std::vector<std::string>(static_cast<std::size_t>(width)));
    // k walks the buffer in its own order while i and j pick the place: in a 2 by 2 block a, b, c,
    // d the text b lands in row 1, column 0, so the lines read a, c and then b, d.
    int k = 1;
    for (int j = 0; j < width; ++j)
        for (int i = 0; i < height && k <= buffer.count; ++i, ++k)
            rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = buffer.texts[static_cast<std::size_t>(k)];
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (j > 0) text += '\t';
            text += row[j];
        }
        text += '\n';
    }
    return text;
}

// The reverse of CellsAsText. Returns false for an empty text or a single value, and leaves the
// buffer untouched in that case.
bool CTableCtrl::CellsFromText(const std::string& text, CTableBuffer& buffer) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // A newline at the very end adds no further row, since start has then reached the size of the
    // text.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        rows.push_back(std::move(cells));
        start = end + 1;
    }
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    if (rows.empty() || (rows.size() == 1 && width <= 1)) return false;

    buffer.Clear();
    buffer.mode = TABLE_SELECT_CELLS;
    buffer.rects.assign(1, platform::CRect{});
    buffer.cells.assign(1, platform::CPoint{});
    buffer.texts.assign(1, std::string());
    for (std::size_t j = 0; j < width; ++j) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Short lines are filled up so that the block stays rectangular: a first line with a
            // and b and a second with c alone give a, c, b and an empty text, in that order.
            buffer.texts.push_back(j < rows[i].size() ? rows[i][j] : std::string());
            buffer.rects.push_back(platform::CRect{});
            buffer.cells.push_back({static_cast<int>(j) + 1, static_cast<int>(i)});
        }
    }
    buffer.count = static_cast<int>(buffer.texts.size()) - 1;
    return true;
}

// For the table's own copy the window returns nothing, and the shared buffer keeps the mode,
// widths and titles that plain text cannot carry.
void CTableCtrl::AdoptClipboardText() {
    if (!window_ || !sharedBuffer_) return;
    const std::optional<std::string> text = window_->ForeignClipboardText();
    if (!text) return;
    // A single text goes to the editor as it is; the cells copied here
    // earlier are no longer what the user means to paste.
    if (!CellsFromText(*text, *sharedBuffer_)) sharedBuffer_->Clear();
}

void CTableCtrl::SaveUndoCells() {
    if (undoBuffer_) CopySelectionInto(*undoBuffer_);
}

// Needs a selection, because the rows case reads entry 1; CutCells and DeleteCells return early
// when the count is 0.
void CTableCtrl::RemoveSelection() {
    switch (selectionMode_) {
    case TABLE_SELECT_CELLS:
        for (int k = 1; k <= selectedCount_; ++k) SetCellText(selectedCells_[k].x, selectedCells_[k].y, "");
        break;
    case TABLE_SELECT_COLUMNS:
        // Runs from the highest number down, so that a deletion which renumbers later columns
        // leaves the numbers still to be tested as they were.
        for (int column = ColumnCount; column >= 1; --column) {
            const bool selected = std::any_of(selectedCells_.begin() + 1, selectedCells_.end(),
                                              [column](const platform::CPoint& p) { return p.x == column && p.y == 0; });
            if (selected) DeleteColumn(column);
        }
        break;
    case TABLE_SELECT_ROWS: {
        int rows = 0;
        for (int k = 1; k <= selectedCount_; ++k)
            if (selectedCells_[k].x == selectedCells_[1].x) ++rows;
        DeleteRows(selectedCells_[1].y, rows);
        break;
    }
    default:
        break;
    }
    RepaintWindow();
}

void CTableCtrl::CutCells() {
    if (selectedCount_ == 0) return;
    CopyCells();
    RemoveSelection();
    ClearSelection();
}

void CTableCtrl::DeleteCells() {
    if (selectedCount_ == 0) return;
    SaveUndoCells();
    const platform::CPoint first = selectedCells_[1];
    // The display position is noted before the removal, as a deleted column can no longer be
    // looked up when the undo comes.
    const int firstPosition = DisplayPosition(first.x);
    RemoveSelection();
    if (undoBuffer_) {
        undoBuffer_->firstColumn = first.x;
        undoBuffer_->firstRow = first.y;
        undoBuffer_->firstPosition = firstPosition;
        undoBuffer_->columnCountAt = ColumnCount;
        undoBuffer_->lastRowAt = LastRow;
    }
    ClearSelection();
}

// Takes the size from the first and last cell alone, so the cells must form a gapless rectangle
// listed column by column: (2, 1) to (4, 2) gives width 3 and height 2. An empty buffer, or one
// with too few entries for its count, gives 0 by 0.
void CTableCtrl::BlockSize(const CTableBuffer& buffer, int& width, int& height) {
    if (buffer.count <= 0 || static_cast<int>(buffer.cells.size()) <= buffer.count) {
        width = height = 0;
        return;
    }
    const platform::CPoint first = buffer.cells[1];
    const platform::CPoint last = buffer.cells[buffer.count];
    width = std::abs(last.x - first.x) + 1;
    height = std::abs(last.y - first.y) + 1;
}

void CTableCtrl::AppendColumnsUpTo(int count) {
    // A derived table may refuse new columns (a fixed column set); stop then.
    while (ColumnCount < count) {
        // A refusal shows only as an unchanged ColumnCount; without this comparison the loop would
        // not end.
        const int before = ColumnCount;
        InsertColumn(ColumnCount + 1, -1, defaultColumnWidth_, "");
        if (ColumnCount == before) break;
    }
}

// Appends what the block needs beyond the right and lower edges: with LastRow 4, a block of 3 rows
// at row 4 reaches row 6, so 2 rows are added at row 5.
void CTableCtrl::GrowToFit(int startPosition, int startRow, int width, int height) {
    AppendColumnsUpTo(startPosition + width - 1);
    if (startRow + height - 1 > LastRow) InsertRows(LastRow + 1, startRow + height - 1 - LastRow);
}

void CTableCtrl::ReinsertColumns(const CTableBuffer& buffer, int position) {
    const int columns = buffer.cells[0].x;
    // Inserting from last to first at one fixed position restores the order: for A and B at
    // position 2, B goes in first and A then pushes it to 3.
    for (int j = columns - 1; j >= 0; --j) {
        const std::size_t at = static_cast<std::size_t>(buffer.count + 1 + j);
        if (at >= buffer.cells.size()) continue;
        InsertColumn(position, buffer.cells[at].x, buffer.rects[at].Width(), buffer.texts[at]);
    }
}

void CTableCtrl::InsertBufferColumns(const CTableBuffer& buffer, int position) {
    // The copied columns come with the rows they had.
    const int sourceLastRow = buffer.cells[0].y;
    if (sourceLastRow > LastRow) InsertRows(LastRow + 1, sourceLastRow - LastRow);
    ReinsertColumns(buffer, position);
    ClearSelection();
}

void CTableCtrl::InsertBufferRows(const CTableBuffer& buffer, int row) {
    // The copied rows come with the columns they had.
    AppendColumnsUpTo(buffer.cells[0].x);
    InsertRows(row, buffer.cells[0].y);
    ClearSelection();
}

bool CTableCtrl::RequireTarget(int mode) const {
    if (selectedCount_ > 0) return true;
    // Without a selected cell there is no place to insert the copied columns
    // or rows; say so instead of guessing one.
    platform::ask(mode == TABLE_SELECT_COLUMNS
                      ? "Select the column before which the copied columns are to be pasted."
                      : "Select the row before which the copied rows are to be pasted.",
                  platform::PromptKind::ok, platform::PromptSeverity::warning);
    return false;
}

// Finds the target, makes room for the block, then lets PlaceBuffer write the texts. Cells
// overwrite what is there and extend the table at its edges, while columns and rows are inserted
// before the selected one.
void CTableCtrl::PasteCells() {
    if (!sharedBuffer_ || !sharedBuffer_->HoldsCells()) return;
    const CTableBuffer& buffer = *sharedBuffer_;
    int width = 0;
    int height = 0;
    BlockSize(buffer, width, height);
    int startPosition = 0;
    int startRow = 0;
    switch (buffer.mode) {
    case TABLE_SELECT_CELLS: {
        // At the edited cell, or at the first selected one (text copied in
        // another program pasted over selected rows or cells).
        if (editorOpen_) {
            startPosition = DisplayPosition(editorColumn_);
            startRow = editorRow_;
        } else if (selectedCount_ > 0) {
            startPosition = DisplayPosition(selectedCells_[1].x);
            startRow = selectedCells_[1].y;
            for (int k = 2; k <= selectedCount_; ++k) {
                startPosition = std::min(startPosition, DisplayPosition(selectedCells_[k].x));
                startRow = std::min(startRow, selectedCells_[k].y);
            }
        } else {
            return;
        }
        // The target has to be known by now, since these two calls reset the editor and the
        // selection it was read from.
        EndCellEdit();
        ClearSelection();
        const int columnsBefore = ColumnCount;
        const int lastRowBefore = LastRow;
        // Comes before GrowToFit, so that just the cells that existed before the paste are saved;
        // the added ones are counted below and deleted again by the undo.
        SavePasteUndo(startPosition, startRow, width, height);
        GrowToFit(startPosition, startRow, width, height);
        if (undoBuffer_ && undoBuffer_->HoldsCells()) {
            undoBuffer_->addedColumns = ColumnCount - columnsBefore;
            undoBuffer_->addedRows = LastRow - lastRowBefore;
            undoBuffer_->columnCountAt = ColumnCount;
            undoBuffer_->lastRowAt = LastRow;
        }
        break;
    }
    case TABLE_SELECT_COLUMNS:
        if (!RequireTarget(TABLE_SELECT_COLUMNS)) return;
        startPosition = std::max(1, DisplayPosition(selectedCells_[1].x));
        startRow = 0;
        InsertBufferColumns(buffer, startPosition);
        break;
    case TABLE_SELECT_ROWS:
        if (!RequireTarget(TABLE_SELECT_ROWS)) return;
        startPosition = 1;
        startRow = selectedCells_[1].y;
        InsertBufferRows(buffer, startRow);
        break;
    default:
        return;
    }
    PlaceBuffer(buffer, startPosition, startRow);
}

void CTableCtrl::UndoCells() {
    if (!undoBuffer_ || !undoBuffer_->HoldsCells()) return;
    CTableBuffer& buffer = *undoBuffer_;
    // The saved place belongs to the table size noted at the time; if the size differs now, the
    // undo is refused.
    if (buffer.columnCountAt != ColumnCount || buffer.lastRowAt != LastRow) return;
    int width = 0;
    int height = 0;
    BlockSize(buffer, width, height);
    int startPosition = 0;
    int startRow = 0;
    switch (buffer.mode) {
    case TABLE_SELECT_CELLS:
        EndCellEdit();
        // The column may have been moved since, so its present position is looked up; deleted
        // columns below have to use the saved position instead.
        startPosition = DisplayPosition(buffer.firstColumn);
        if (startPosition < 1) return;
        startRow = buffer.firstRow;
        GrowToFit(startPosition, startRow, width, height);
        break;
    case TABLE_SELECT_COLUMNS:
        startPosition = std::max(1, buffer.firstPosition);
        startRow = 0;
        InsertBufferColumns(buffer, startPosition);
        break;
    case TABLE_SELECT_ROWS:
        startPosition = 1;
        startRow = buffer.firstRow;
        InsertBufferRows(buffer, startRow);
        break;
    default:
        return;
    }
    PlaceBuffer(buffer, startPosition, startRow);
    // What a paste added goes again: its rows, then its columns.
    if (buffer.addedRows > 0) DeleteRows(LastRow - buffer.addedRows + 1, buffer.addedRows);
    // Added columns stand at the right end, so the last position is removed once for each: with 7
    // columns and addedColumns 2, positions 7 and 6 go.
    for (int k = 0; k < buffer.addedColumns && ColumnCount > 0; ++k) DeleteColumn(ColumnAtPosition(ColumnCount));
    buffer.Clear();
}

void CTableCtrl::SavePasteUndo(int startPosition, int startRow, int width, int height) {
    if (!undoBuffer_) return;
    CTableBuffer& undo = *undoBuffer_;
    undo.Clear();
    // The cells the block lands on that exist now, column by column.
    const int columns = std::min(width, ColumnCount - startPosition + 1);
    // Clipped at the table's edge: a block of 3 rows at row 4 of a table with LastRow 5 overlaps 2
    // rows.
    const int rows = std::min(height, LastRow - startRow + 1);
    if (columns <= 0 || rows <= 0) return;
    undo.mode = TABLE_SELECT_CELLS;
    undo.rects.assign(1, platform::CRect{});
    undo.cells.assign(1, platform::CPoint{});
    undo.texts.assign(1, std::string());
    for (int j = 0; j < columns; ++j) {
        const int column = ColumnAtPosition(startPosition + j);
        for (int i = 0; i < rows; ++i) {
            undo.texts.push_back(GetCellText(column, startRow + i));
            undo.rects.push_back(GetCellRect(column, startRow + i));
            undo.cells.push_back({startPosition + j, startRow + i});
        }
    }
    undo.count = static_cast<int>(undo.texts.size()) - 1;
    undo.firstColumn = ColumnAtPosition(startPosition);
    undo.firstRow = startRow;
    undo.firstPosition = startPosition;
}

// Writes the texts in their stored order and expects the table to have been enlarged before.
// Column titles kept beyond count are not written.
void CTableCtrl::PlaceBuffer(const CTableBuffer& buffer, int startPosition, int startRow) {
    int width = 0;
    int height = 0;
    BlockSize(buffer, width, height);
    int k = 1;
    for (int j = 0; j < width; ++j) {
        const int column = ColumnAtPosition(startPosition + j);
        // k advances even when there is no column at this position, as when a derived table
        // refused to grow, so the following columns still get their own texts.
        for (int i = 0; i < height; ++i, ++k) {
            if (k > buffer.count) break;
            if (column > 0) SetCellText(column, startRow + i, buffer.texts[k]);
        }
    }
    RepaintWindow();
}
