// The grid's structure: columns, rows, cells, layout numbers, hit tests, the
// in-cell edit and the window events.  Selection and the cell buffers are in
// table_selection.cpp, the table block of the project file in table_archive.cpp.
#include "frame/table_ctrl.h"

#include "frame/table_view.h"
#include "lorvex/notations.h"
#include "platform/prompt.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

// Rows and columns count from 0, so the positions and the recorded shape go to -1, which is no
// valid index. With the mode at TABLE_SELECT_NONE, a paste while the editor is open goes to the
// editor's text instead of the cells.
void CTableBuffer::Clear() {
    count = 0;
    mode = TABLE_SELECT_NONE;
    rects.clear();
    cells.clear();
    texts.clear();
    firstColumn = firstRow = firstPosition = columnCountAt = lastRowAt = -1;
    addedRows = addedColumns = 0;
}

CTableCtrl::CTableCtrl(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer)
    : parentView_(parentView),
      owner_(owner),
      sharedBuffer_(sharedBuffer),
      undoBuffer_(std::make_unique<CTableBuffer>()),
      selectedRects_(1),
      selectedCells_(1) {}

// window_ is already null when TableDestroyed() runs, so a repaint or layout request made during
// that call does nothing.
CTableCtrl::~CTableCtrl() {
    // A window that outlives its table lets go of it now rather than call
    // into freed memory later.
    if (CTableWindow* window = std::exchange(window_, nullptr)) window->TableDestroyed();
}

// ---- layout numbers --------------------------------------------------------

void CTableCtrl::SetMetrics(int headerHeight, int rowHeight) {
    // Both heights are at least 1; HitTestCell() divides by rowHeight_, so a 0 must not get
    // through.
    headerHeight_ = std::max(1, headerHeight);
    rowHeight_ = std::max(1, rowHeight);
}

int CTableCtrl::RowHeaderWidth() const { return parentView_ ? parentView_->RowHeaderWidth() : 50; }
int CTableCtrl::ExtraWidth() const { return parentView_ ? parentView_->ExtraWidth() : 2000; }
int CTableCtrl::ExtraHeight() const { return parentView_ ? parentView_->ExtraHeight() : 1000; }

int CTableCtrl::ContentWidth() const {
    // Widths are summed from display position 1, because position 0 belongs to column 0, a hidden
    // column of width 0. Columns of 80 and 60 with the fallback row header of 50 give 190.
    int width = 0;
    for (int position = 1; position <= ColumnCount; ++position) width += widths_[order_[position]];
    return width + RowHeaderWidth();
}

// LastRow is an index, not a count: -1 means no rows and leaves just the header height.
int CTableCtrl::ContentHeight() const { return headerHeight_ + (LastRow + 1) * rowHeight_; }

int CTableCtrl::ScrollWidth() const {
    // Half of the column shown last is added as scroll room. order_ maps display positions to
    // column indices, so the last one shown need not be the one with the highest index.
    const int lastWidth = ColumnCount > 0 ? widths_[order_[ColumnCount]] : 0;
    return ContentWidth() + lastWidth / 2;
}

int CTableCtrl::ScrollHeight() const { return ContentHeight() + rowHeight_ / 2; }

void CTableCtrl::RepaintWindow() {
    if (window_) window_->RepaintTable();
}

void CTableCtrl::LayoutWindow() {
    if (window_) window_->TableLayoutChanged();
}

void CTableCtrl::NotifyChanged() {
    if (changeHandler_) changeHandler_();
}

// ---- column arrays -----------------------------------------------------------

const std::string& CTableCtrl::ColumnTitle(int column) const { return titles_.at(column); }
// The three getters around here throw std::out_of_range on a bad index, while the lookups by
// position and by cell below answer with -1 or an empty string.
int CTableCtrl::ColumnId(int column) const { return ids_.at(column); }
int CTableCtrl::ColumnWidth(int column) const { return widths_.at(column); }

// Inverse of ColumnAtPosition(). Column 0 sits at position 0, so callers that need a visible
// column test for a result of at least 1.
int CTableCtrl::DisplayPosition(int column) const {
    const auto found = std::find(order_.begin(), order_.end(), column);
    return found == order_.end() ? -1 : static_cast<int>(found - order_.begin());
}

int CTableCtrl::ColumnAtPosition(int position) const {
    return position >= 0 && position < static_cast<int>(order_.size()) ? order_[position] : -1;
}

// An index outside the table reads as empty text, so callers can ask for a cell without checking
// the shape first.
std::string CTableCtrl::GetCellText(int column, int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& cells = rows_[row];
    if (column < 0 || column >= static_cast<int>(cells.size())) return {};
    return cells[column];
}

// Writing outside the table is silently ignored, and writing the text a cell already holds does
// not report a change.
void CTableCtrl::SetCellText(int column, int row, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    auto& cells = rows_[row];
    if (column < 0 || column >= static_cast<int>(cells.size())) return;
    if (cells[column] == text) return;
    cells[column] = text;
    NotifyChanged();
}

// ---- structure ---------------------------------------------------------------------

void CTableCtrl::InitializeTable() {
    // ColumnCount leaves out the hidden column 0, so the column arrays hold ColumnCount + 1
    // elements and visible columns run from 1 to ColumnCount.
    ColumnCount = 0;
    titles_.assign(1, std::string());
    ids_.assign(1, 0);
    widths_.assign(1, 0);
    order_.assign(1, 0);
    // LastRow has to be set before this call: it decides how many rows are made, each starting
    // with just the empty cell of column 0.
    rows_.assign(LastRow + 1, std::vector<std::string>(1));
    initialised_ = true;
    CreateRowButtons(-1);
    NumberRowButtons(-1);
    RecalcLayout();
}

void CTableCtrl::ResetTable() {
    // Close an open editor without the derived tables' reactions to an edit:
    // the table is being taken down.
    CTableCtrl::EndCellEdit();
    // From here on undoBuffer_ may be null, which is why TableRuleEnabled() tests the pointer
    // before it asks for cells.
    undoBuffer_.reset();
    // This removes the hidden column 0 as well, so ColumnCount ends at -1 until InitializeTable()
    // sets the arrays up again.
    DeleteColumn(-1);
    DeleteRowButtons(-1);
    initialised_ = false;
    LayoutWindow();
}

void CTableCtrl::Redraw() {
    RepaintWindow();
}

void CTableCtrl::ShowTable(bool show) {
    visible_ = show;
    LayoutWindow();
}

int CTableCtrl::SetCurrentColumn(int index) {
    currentColumn_ = index;
    return 1;
}

int CTableCtrl::InsertColumn(int index, int id, int width, std::string title) {
    // An index equal to the array size appends. The check comes before the first change, so a
    // rejected call leaves the table as it was.
    if (index < 0 || index > static_cast<int>(titles_.size()))
        throw std::out_of_range("CTableCtrl::InsertColumn: column index " + std::to_string(index) +
                                " outside the table");
    ColumnCount += 1;
    titles_.insert(titles_.begin() + index, std::string());
    ids_.insert(ids_.begin() + index, id);
    SetCurrentColumn(index);
    // Only columns without a title use up a number of titleCounter_; the counter does not go down
    // when a column is deleted, so generated numbers are not handed out twice by it.
    if (title.empty()) {
        titleCounter_ += 1;
        lorvex::GetRegionTitle(title, titleCounter_, "Col");
    }
    titles_[index] = title;
    widths_.insert(widths_.begin() + index, std::clamp(width, 0, TABLE_MAX_COLUMN_WIDTH));
    // The new column takes display position `index` (or the end); columns at
    // or after its index move up by one, as a list control does.
    for (int& column : order_)
        if (column >= index) ++column;
    // Example: order_ {0, 2, 1} and index 1. The renumbering above gives {0, 3, 2}, and the insert
    // at position 1 gives {0, 1, 3, 2}, so the moved columns keep their places relative to each
    // other.
    const int position = std::min<int>(index, static_cast<int>(order_.size()));
    order_.insert(order_.begin() + position, index);
    // Each row must stay as wide as the column arrays, since a cell is found by its column index,
    // not by its display position.
    for (auto& cells : rows_) cells.insert(cells.begin() + index, std::string());
    RecalcLayout();
    NotifyChanged();
    return 1;
}

int CTableCtrl::DeleteColumn(int index) {
    // -1 stands for every column including the hidden one. The loop runs from high to low so that
    // the indices still to be deleted are not shifted by the erases before them.
    const int high = index == -1 ? ColumnCount : index;
    const int low = index == -1 ? 0 : index;
    if (index != -1 && (index < 0 || index >= static_cast<int>(titles_.size())))
        throw std::out_of_range("CTableCtrl::DeleteColumn: column index " + std::to_string(index) +
                                " outside the table");
    for (int column = high; column >= low; --column) {
        SetCurrentColumn(column);
        for (auto& cells : rows_)
            if (column < static_cast<int>(cells.size())) cells.erase(cells.begin() + column);
        // The deleted column leaves order_ and higher indices close the gap: deleting column 1
        // from {0, 3, 1, 2} leaves {0, 3, 2}, which becomes {0, 2, 1}.
        const auto at = std::find(order_.begin(), order_.end(), column);
        if (at != order_.end()) order_.erase(at);
        for (int& c : order_)
            if (c > column) --c;
        ColumnCount -= 1;
        titles_.erase(titles_.begin() + column);
        ids_.erase(ids_.begin() + column);
        widths_.erase(widths_.begin() + column);
    }
    SetCurrentColumn(0);
    RecalcLayout();
    // Deleting everything (index -1) is the table being taken down, no edit.
    if (index != -1) NotifyChanged();
    return 1;
}

// The table keeps no button objects here: creating, deleting and numbering row buttons each come
// down to a layout request to the window, and the index argument is not used.
void CTableCtrl::CreateRowButtons(int) { LayoutWindow(); }

int CTableCtrl::DeleteRowButtons(int) {
    LayoutWindow();
    return 1;
}

void CTableCtrl::NumberRowButtons(int) { LayoutWindow(); }

void CTableCtrl::InsertRows(int first, int count) {
    if (count <= 0) return;
    // LastRow + 1 is the highest position allowed and appends after the last row; anything beyond
    // it is pulled back to that.
    first = std::clamp(first, 0, LastRow + 1);
    DeleteRowButtons(-1);
    // One cell more than ColumnCount, for column 0. After ResetTable() ColumnCount is -1, which
    // gives rows of width 0; the lower bound keeps the conversion to an unsigned size from
    // wrapping.
    const std::size_t width = std::max(ColumnCount + 1, 0);
    // In one step: row by row, rows inserted above many others would move
    // them once per row.
    rows_.insert(rows_.begin() + first, static_cast<std::size_t>(count), std::vector<std::string>(width));
    LastRow += count;
    CreateRowButtons(-1);
    NumberRowButtons(-1);
    RecalcLayout();
    NotifyChanged();
}

void CTableCtrl::DeleteRows(int first, int count) {
    if (count <= 0) return;
    DeleteRowButtons(-1);
    // The rows of the range that exist, in one step.
    const int from = std::max(first, 0);
    // Example: first 3, count 5 and LastRow 5 give rows 3 to 5, so three rows go and LastRow
    // becomes 2. A range wholly outside the table removes nothing and reports no change.
    const int to = std::min(first + count - 1, LastRow);
    const bool removed = from <= to;
    if (removed) {
        rows_.erase(rows_.begin() + from, rows_.begin() + to + 1);
        LastRow -= to - from + 1;
    }
    CreateRowButtons(-1);
    NumberRowButtons(-1);
    RecalcLayout();
    if (removed) NotifyChanged();
}

void CTableCtrl::RecalcLayout() {
    LayoutWindow();
    RepaintWindow();
}

void CTableCtrl::SetColumnOrder(std::vector<int> order) {
    // Column 0 has to stay at position 0, because the layout loops start at 1. It is swapped into
    // place, not shifted: {2, 0, 1} becomes {0, 2, 1}.
    if (!order.empty() && order.front() != 0) {
        const auto zero = std::find(order.begin(), order.end(), 0);
        if (zero != order.end()) std::iter_swap(order.begin(), zero);
    }
    // The sizes are compared first because this form of std::is_permutation reads as many elements
    // of order_ as order has. An order with a missing or repeated column is dropped, and the
    // layout call after it brings the window back to the stored order.
    if (order.size() == order_.size() && std::is_permutation(order.begin(), order.end(), order_.begin()))
        order_ = std::move(order);
    RecalcLayout();
}

// ---- geometry ---------------------------------------------------------------------

int CTableCtrl::HitTestCell(int x, int y, int& column, int& row, platform::CRect& rect) const {
    // x counts from the left edge of the first column, without the row header, and y from the top
    // of the column header. A result of 1 means a real cell; with 0, column and row name the
    // nearest one and rect may be only partly set.
    int result = 1;
    int left = 0;
    column = -1;
    for (int position = 1; position <= ColumnCount; ++position) {
        const int right = left + widths_[order_[position]];
        // A column owns its right edge but not its left. With widths 80 and 60, x = 80 falls in
        // the first column and x = 81 in the second, and a column of width 0 cannot be hit.
        if (left < x && x <= right) {
            column = order_[position];
            rect.left = left;
            rect.right = right;
            break;
        }
        left = right;
    }
    if (column < 0) {
        result = 0;
        column = ColumnCount > 0 ? (x <= 0 ? order_[1] : order_[ColumnCount]) : 0;
    }
    const int top = y - headerHeight_;
    if (top > 0 && top <= (LastRow + 1) * rowHeight_) {
        // The bottom edge belongs to the row, hence the - 1. With a header of 20 and rows of 18, y
        // = 38 gives (18 - 1) / 18 = row 0 and y = 39 gives row 1.
        row = (top - 1) / rowHeight_;
        rect.top = headerHeight_ + row * rowHeight_;
        rect.bottom = rect.top + rowHeight_;
    } else {
        result = 0;
        row = top <= 0 ? 0 : LastRow;
    }
    return result;
}

// Counterpart of HitTestCell() in the same coordinates. For column 0, an unknown column or a row
// outside the table, the sides concerned keep the values of a fresh CRect.
platform::CRect CTableCtrl::GetCellRect(int column, int row) const {
    platform::CRect rect;
    const int position = DisplayPosition(column);
    if (column > 0 && position > 0) {
        for (int p = 1; p < position; ++p) rect.left += widths_[order_[p]];
        rect.right = rect.left + widths_[column];
    }
    if (row >= 0 && row <= LastRow) {
        rect.top = headerHeight_ + row * rowHeight_;
        rect.bottom = rect.top + rowHeight_;
    }
    return rect;
}

// A hidden or unknown column becomes the first one shown. The inner std::max keeps the clamp's
// upper bound from falling below its lower one in a table without rows.
void CTableCtrl::ClampToTable(int& column, int& row) const {
    if (DisplayPosition(column) < 1 && ColumnCount > 0) column = order_[1];
    row = std::clamp(row, 0, std::max(LastRow, 0));
}

// ---- in-cell edit ------------------------------------------------------------------

void CTableCtrl::BeginCellEdit(int x, int y) {
    int column = 0;
    int row = 0;
    platform::CRect rect;
    // This does not close an editor that is already open; the callers here run EndCellEdit() first
    // so that its text is not lost. A click beside the cells opens nothing.
    if (!HitTestCell(x, y, column, row, rect)) return;
    editorOpen_ = true;
    editorColumn_ = column;
    editorRow_ = row;
    // Unlike editorColumn_ and editorRow_, this survives the closing of the editor and serves as
    // the anchor of a later shift-click.
    lastEdited_ = {column, row};
    editorText_ = GetCellText(column, row);
    if (window_) window_->EditorOpened();
}

void CTableCtrl::EndCellEdit() {
    if (!editorOpen_) return;
    // The cell changes only here; until then the edit lives in editorText_. The editor's cell and
    // text are reset after EditorClosed(), so the window can still read them during that call.
    SetCellText(editorColumn_, editorRow_, editorText_);
    editorOpen_ = false;
    if (window_) window_->EditorClosed();
    editorColumn_ = editorRow_ = -1;
    editorText_.clear();
    RepaintWindow();
}

// Same steps as EndCellEdit() except that the text is not written back, so the cell keeps its old
// contents and no change is reported.
void CTableCtrl::CancelCellEdit() {
    if (!editorOpen_) return;
    editorOpen_ = false;
    if (window_) window_->EditorClosed();
    editorColumn_ = editorRow_ = -1;
    editorText_.clear();
    RepaintWindow();
}

void CTableCtrl::OnEditorKey(TableKey key) {
    if (!editorOpen_) return;
    int column = editorColumn_;
    int row = editorRow_;
    switch (key) {
    case TableKey::tab:
        // Tab stays in the row and steps by column index, not by display position; after column
        // ColumnCount it returns to 1. Enter, down and up stay in the column and wrap between row
        // 0 and LastRow.
        column = column >= ColumnCount ? 1 : column + 1;
        break;
    case TableKey::enter:
    case TableKey::down:
        row = row >= LastRow ? 0 : row + 1;
        break;
    case TableKey::up:
        row = row <= 0 ? LastRow : row - 1;
        break;
    default:
        return;
    }
    // The target was worked out from local copies because closing the editor sets its row and
    // column to -1. The override in a derived table may also do its own work at this point.
    EndCellEdit();
    const platform::CRect target = GetCellRect(column, row);
    // The + 1 is needed because the left and top edges do not count as part of a cell in
    // HitTestCell().
    BeginCellEdit(target.left + 1, target.top + 1);
}

// ---- window events -------------------------------------------------------------------

void CTableCtrl::OnLButtonDown(int x, int y) {
    EndCellEdit();
    ClearSelection();
    BeginCellEdit(x, y);
}

void CTableCtrl::OnShiftLButtonDown(int x, int y) {
    int column = 0;
    int row = 0;
    platform::CRect rect;
    if (!HitTestCell(x, y, column, row, rect)) return;
    // The click's own focus change may have closed the editor already, so
    // the anchor is also the cell last edited.
    platform::CPoint anchor = lastEdited_;
    // An open editor takes precedence, then the first cell of a cell selection, then the cell last
    // edited. The anchor has to be copied before EndCellEdit() resets the editor's position.
    if (editorOpen_)
        anchor = {editorColumn_, editorRow_};
    else if (selectedCount_ > 0 && selectionMode_ == TABLE_SELECT_CELLS)
        anchor = selectedCells_[0];
    // The remembered cell can be gone after rows or columns were deleted, or may never have been
    // set; the click then counts as a plain one.
    if (DisplayPosition(anchor.x) < 1 || anchor.y < 0 || anchor.y > LastRow) return OnLButtonDown(x, y);
    EndCellEdit();
    ClearSelection();
    SelectCells(anchor.x, anchor.y);
    SelectCells(column, row);
    selectionMode_ = TABLE_SELECT_CELLS;
}

void CTableCtrl::OnDragMouse(int x, int y) {
    if (editorOpen_) mouseCaptured_ = 1;
    DragSelect(x, y);
}

void CTableCtrl::OnLButtonUp() { mouseCaptured_ = 0; }

void CTableCtrl::OnKeyDown(TableKey key) {
    switch (key) {
    // Shift is tracked between its own down and up events, and the other keys read shiftDown_:
    // shift with delete cuts, delete alone clears the cells.
    case TableKey::shift:
        shiftDown_ = 1;
        break;
    case TableKey::insert:
        if (shiftDown_) PasteCells();
        break;
    case TableKey::del:
        if (shiftDown_)
            CutCells();
        else
            DeleteCells();
        break;
    default:
        break;
    }
}

void CTableCtrl::OnKeyUp(TableKey key) {
    if (key == TableKey::shift) shiftDown_ = 0;
}

namespace {

// A paste of many rows, with all that the derived tables do after it, shows
// its window busy from its start to its end.
class LongPaste {
public:
    LongPaste(CTableWindow* window, const CTableBuffer* buffer) {
        if (!window || !buffer || !buffer->HoldsCells()) return;
        // Cells in a buffer count from 1, so the last one is at index count. Rows 10 to 209 give
        // |209 - 10| + 1 = 200.
        const platform::CPoint first = buffer->cells[1];
        const platform::CPoint last = buffer->cells[static_cast<std::size_t>(buffer->count)];
        int rows = std::abs(last.y - first.y) + 1;
        // In row mode, element 0 carries the number of rows in its y, so the count is taken from
        // there.
        if (buffer->mode == TABLE_SELECT_ROWS) rows = buffer->cells[0].y;
        // Below the limit window_ stays null, and the destructor then has nothing to end.
        if (rows < TABLE_LONG_WORK_ROWS) return;
        window_ = window;
        window_->BeginLongWork("Pasting " + std::to_string(rows) + " rows...");
    }
    // Running this in the destructor takes the busy display away even when the paste throws.
    ~LongPaste() {
        if (window_) window_->EndLongWork();
    }
    LongPaste(const LongPaste&) = delete;
    LongPaste& operator=(const LongPaste&) = delete;

private:
    CTableWindow* window_ = nullptr;
};

}  // namespace

bool CTableCtrl::OnCommand(int id) {
    if (editorOpen_) {
        // The open editor handles every edit command on its own text; only a
        // paste of copied cells goes back to the table.
        switch (id) {
        case ID_EDIT_COPY:
        case ID_EDIT_CUT:
            // Cells copied earlier must not win over the text copied now: with the buffer cleared,
            // a following paste in the editor takes the text branch below.
            if (sharedBuffer_) sharedBuffer_->Clear();
            if (window_) window_->EditorTextCommand(id);
            return true;
        case ID_TABLE_DELETE:
        case ID_EDIT_UNDO:
            if (window_) window_->EditorTextCommand(id);
            return true;
        case ID_EDIT_PASTE:
            // This comes before the test and before LongPaste, because both look at what the
            // shared buffer holds afterwards.
            AdoptClipboardText();
            if (sharedBuffer_ && sharedBuffer_->HoldsCells() && sharedBuffer_->mode == TABLE_SELECT_CELLS) {
                const LongPaste busy(window_, sharedBuffer_);
                PasteCells();
            } else if (window_)
                window_->EditorTextCommand(id);
            return true;
        case ID_TABLE_PROPERTIES:
            // The command counts as handled even when the cell has no properties to show.
            if (CanShowProperties(editorColumn_, editorRow_)) ShowProperties(editorColumn_, editorRow_);
            return true;
        default:
            break;
        }
    }
    switch (id) {
    case ID_EDIT_COPY:
        CopyCells();
        return true;
    case ID_EDIT_CUT:
        CutCells();
        return true;
    case ID_EDIT_PASTE: {
        AdoptClipboardText();
        const LongPaste busy(window_, sharedBuffer_);
        PasteCells();
        return true;
    }
    case ID_TABLE_DELETE:
        DeleteCells();
        return true;
    case ID_EDIT_UNDO:
        UndoCells();
        return true;
    case ID_TABLE_PROPERTIES:
        ShowSelectionInfo();
        return true;
    // False tells the caller that the id is not one of the table's commands;
    // CNamedRowsTable::OnCommand() passes this answer on.
    default:
        return false;
    }
}

bool CTableCtrl::TableRuleEnabled(int id) const {
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_TABLE_DELETE:
    case ID_TABLE_PROPERTIES:
        // These commands act on the selection alone; the open editor's own rules are applied in
        // IsCommandEnabled().
        return selectedCount_ > 0;
    case ID_EDIT_PASTE: {
        // Text another program copied pastes as cells at the edited or the
        // first selected cell.
        if (window_ && (editorOpen_ || selectedCount_ > 0) && window_->ForeignClipboardText()) return true;
        if (!sharedBuffer_ || !sharedBuffer_->HoldsCells()) return false;
        // Copied cells fit any kind of selection or an open editor, whereas whole columns need a
        // column selection and whole rows a row selection.
        if ((editorOpen_ || selectedCount_ > 0) && sharedBuffer_->mode == TABLE_SELECT_CELLS) return true;
        return selectedCount_ > 0 &&
               ((selectionMode_ == TABLE_SELECT_COLUMNS && sharedBuffer_->mode == TABLE_SELECT_COLUMNS) ||
                (selectionMode_ == TABLE_SELECT_ROWS && sharedBuffer_->mode == TABLE_SELECT_ROWS));
    }
    case ID_EDIT_UNDO:
        return undoBuffer_ && undoBuffer_->HoldsCells();
    default:
        return false;
    }
}

bool CTableCtrl::IsCommandEnabled(int id) const {
    if (editorOpen_) {
        // Commands go to the open editor first, so its rules answer.
        switch (id) {
        case ID_EDIT_PASTE:
        case ID_TABLE_PROPERTIES: return true;
        case ID_EDIT_COPY:
        case ID_EDIT_CUT:
        case ID_TABLE_DELETE:
        case ID_EDIT_UNDO:
            // Without a window to ask, undo is off and the other three are on as long as the
            // editor holds text.
            return window_ ? window_->EditorCommandEnabled(id) : id != ID_EDIT_UNDO && !editorText_.empty();
        default: break;
        }
    }
    switch (id) {
    // TableRuleEnabled() has to be asked first: it returns false for a null undoBuffer_, and the
    // && then skips the two dereferences.
    case ID_EDIT_UNDO:
        // The snapshot fits only the shape it was taken from.
        return TableRuleEnabled(id) && undoBuffer_->columnCountAt == ColumnCount &&
               undoBuffer_->lastRowAt == LastRow;
    // Available without a selection too; the message then reports 0 cells.
    case ID_TABLE_PROPERTIES:
        return true;
    default:
        return TableRuleEnabled(id);
    }
}

// The menu entries follow the table's rules even while the editor is open, so Properties needs a
// selection here, unlike in IsCommandEnabled().
bool CTableCtrl::IsCellMenuEntryEnabled(int id) const { return TableRuleEnabled(id); }

void CTableCtrl::OnHeaderClick(int column) {
    EndCellEdit();
    SelectColumn(column);
}

void CTableCtrl::OnHeaderDividerDoubleClick(int column) {
    EndCellEdit();
    ClearSelection();
    const int position = DisplayPosition(column);
    if (position < 0) return;
    // InsertColumn() uses the number both as column index and as display position. For column 3
    // shown at position 1, the new column gets index 2 and position 2, directly to the right of
    // the divider. The empty title asks for a generated one.
    InsertColumn(position + 1, -1, defaultColumnWidth_, std::string());
}

void CTableCtrl::OnHeaderResize(int column, int width, bool finished) {
    EndCellEdit();
    ClearSelection();
    if (column > 0 && column < static_cast<int>(widths_.size()))
        widths_[column] = std::clamp(width, 0, TABLE_MAX_COLUMN_WIDTH);
    // The hidden column must keep width 0, because the layout sums leave it out.
    if (!widths_.empty()) widths_[0] = 0;
    // While the divider is being dragged only a repaint is asked for; the full layout follows
    // once, at the end.
    if (finished)
        RecalcLayout();
    else
        RepaintWindow();
}

void CTableCtrl::OnHeaderMoved(int from, int to) {
    EndCellEdit();
    ClearSelection();
    const int size = static_cast<int>(order_.size());
    // from and to are display positions, not column indices.
    if (from < 0 || from >= size || to < 0 || to >= size || from == to) return;
    std::vector<int> order = order_;
    const int column = order[from];
    order.erase(order.begin() + from);
    // to is the place in the finished order: moving 1 to 3 in {0, 1, 2, 3} gives {0, 2, 3} and
    // then {0, 2, 3, 1}. A move to position 0 is corrected in SetColumnOrder().
    order.insert(order.begin() + to, column);
    SetColumnOrder(std::move(order));
}

void CTableCtrl::ShowContextMenu() {
    if (window_) window_->PopupCellMenu();
}

void CTableCtrl::ShowSelectionInfo() {
    platform::ask(std::to_string(selectedCount_) + " cells selected.", platform::PromptKind::ok,
                  platform::PromptSeverity::information);
}
