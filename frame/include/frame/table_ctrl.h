#pragma once
// CTableCtrl: the editable grid under every table of the suite.  This class
// holds the whole behaviour of the grid (columns with titles, ids, widths and
// display order; rows of plain-text cells; the in-cell edit; selection of
// cells, columns and rows; copy, cut, paste, delete and one-step undo; the
// table block of the project file) and needs no widget.  A window that shows
// the table (CTableGrid, table_window.h) attaches itself through
// CTableWindow and forwards mouse, key, header and command events here; a
// table without a window behaves the same, which is how tests drive it.
//
// Coordinates: a column is named by its index (0 = the hidden row-number
// column, 1..ColumnCount = data columns).  Columns can be reordered, so the
// display position of an index may differ from it; the order array maps
// display positions to indexes.  Rows are 0..LastRow.  Points and cell
// rectangles are in the grid's own coordinates: x from the left edge of the
// first displayed data column, y from the top of the header.
//
// Derived tables specialise the class through its virtual operations and
// call the base versions.

#include "frame/table_buffer.h"
#include "platform/archive.h"
#include "platform/geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTableView;
class QWidget;

// Command ids of the table's edit commands and its cell menu.
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_TABLE_DELETE = 35001;
inline constexpr int ID_TABLE_PROPERTIES = 35002;

// The widest a column may be, and the most columns a table may have: a
// table block from a damaged project cannot make the grid wider than an
// int can measure.
inline constexpr int TABLE_MAX_COLUMN_WIDTH = 4096;
inline constexpr int TABLE_MAX_COLUMNS = 100'000;

// Keys the table and its editor react to.
enum class TableKey { shift, insert, del, tab, enter, left, right, up, down, other };

// What a table asks of the window that shows it.  Every call may come at any
// time; a table without a window skips them.
class CTableWindow {
public:
    virtual ~CTableWindow() = default;
    // Cells or the selection changed: repaint.
    virtual void RepaintTable() = 0;
    // Rows, columns, widths or order changed: resize, rebuild the row buttons.
    virtual void TableLayoutChanged() = 0;
    // The in-cell editor was opened on Editor...() / closed.
    virtual void EditorOpened() = 0;
    virtual void EditorClosed() = 0;
    // Copy, cut, delete, paste of plain text and undo inside the editor's
    // own text (the system clipboard's part of the editor commands).
    virtual void EditorTextCommand(int id) = 0;
    // Whether the editor can carry out copy, cut, delete (a selected text)
    // or undo (something to undo) now.
    virtual bool EditorCommandEnabled(int id) const = 0;
    // Pops up the cell menu; its entries call CTableCtrl::OnCommand.
    virtual void PopupCellMenu() = 0;
    // The table is being destroyed: the window must not call it again.
    virtual void TableDestroyed() {}
    // Cells were copied: their texts as tab-separated lines, for the
    // system clipboard (so that they paste into a spreadsheet).
    virtual void CellsCopied(const std::string& /*text*/) {}
    // The system clipboard's text when it came from elsewhere (not the
    // last cells this window copied), else nothing.
    virtual std::optional<std::string> ForeignClipboardText() const { return std::nullopt; }
    // Work on many rows begins (with what is being done) and ends: the
    // window shows that it is busy.
    virtual void BeginLongWork(const std::string& /*text*/) {}
    virtual void EndLongWork() {}
};

// From this many rows on, a paste tells its window that it is long work.
inline constexpr int TABLE_LONG_WORK_ROWS = 1000;

class CTableCtrl {
public:
    // parentView supplies the row-header width and the layout extras (the
    // defaults 50, 2000, 1000 without a view); owner is kept for derived
    // tables; sharedBuffer is the view's cell clipboard (not owned).
    CTableCtrl(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer);
    virtual ~CTableCtrl();
    CTableCtrl(const CTableCtrl&) = delete;
    CTableCtrl& operator=(const CTableCtrl&) = delete;

    // ---- virtual operations, in slot order ---------------------------------
    virtual void Load(platform::Archive& ar);
    virtual void Store(platform::Archive& ar);
    virtual void InitializeTable();
    virtual void ResetTable();
    virtual void OnDrawHook(int) {}
    virtual void Redraw();
    virtual void ShowTable(bool show);
    virtual void SpareHook(int) {}
    virtual int InsertColumn(int index, int id, int width, std::string title);
    virtual int DeleteColumn(int index);
    virtual void RecalcLayout();
    virtual void GetMargins(platform::CRect& margins) { margins = {}; }
    virtual int SetCurrentColumn(int index);
    virtual void CreateRowButtons(int);
    virtual int DeleteRowButtons(int);
    virtual void NumberRowButtons(int);
    virtual void InsertRows(int first, int count);
    virtual void DeleteRows(int first, int count);
    virtual void BeginCellEdit(int x, int y);
    virtual void OnEditorKey(TableKey key);
    virtual void EndCellEdit();
    // Closes the editor without writing its text back (Escape).
    void CancelCellEdit();
    virtual int CanShowProperties(int /*column*/, int /*row*/) { return 0; }
    virtual void ShowProperties(int /*column*/, int /*row*/) {}
    virtual void SelectCells(int column, int row);
    virtual void ClearSelection();
    virtual void CopyCells();
    virtual void SaveUndoCells();
    virtual void CutCells();
    virtual void PasteCells();
    virtual void DeleteCells();
    virtual void UndoCells();
    virtual void ShowContextMenu();
    virtual void ShowSelectionInfo();
    virtual void DragSelect(int x, int y);
    virtual void SelectColumn(int column);
    virtual void SelectRow(int row);

    // ---- non-virtual helpers ------------------------------------------------
    // A cell buffer's block as tab-separated lines (rows top to bottom,
    // columns in display order), and back: a text of several cells (a tab
    // or a line end in it) becomes a block of cells; false for one cell.
    static std::string CellsAsText(const CTableBuffer& buffer);
    static bool CellsFromText(const std::string& text, CTableBuffer& buffer);
    // 1 with the cell's rectangle when the point lies in a cell; otherwise 0
    // with the nearest cell (clamped to the table) and rect not set.
    int HitTestCell(int x, int y, int& column, int& row, platform::CRect& rect) const;
    platform::CRect GetCellRect(int column, int row) const;
    // Makes column 0 the first in display order, keeping the rest.
    void SetColumnOrder(std::vector<int> order);

    // ---- window events ---------------------------------------------------------
    void OnLButtonDown(int x, int y);
    // A click with Shift held: the block from the anchor (the edited cell,
    // or the first cell of the selection) to the clicked cell is selected;
    // without an anchor it is a plain click.
    void OnShiftLButtonDown(int x, int y);
    void OnDragMouse(int x, int y);  // mouse moved with the left button held
    void OnLButtonUp();
    void OnKeyDown(TableKey key);
    void OnKeyUp(TableKey key);
    // A command from the menu, the keyboard or the frame: the open editor
    // gets it first.  True when handled.  Derived tables route their own
    // commands here and call the base version.
    virtual bool OnCommand(int id);
    // Enabled state of a command for menus and tool bars (command update);
    // while a cell is edited the editor's rules apply.
    bool IsCommandEnabled(int id) const;
    // Enabled state of an entry of the table's own cell menu.
    bool IsCellMenuEntryEnabled(int id) const;
    // Header events.
    void OnHeaderClick(int column);
    void OnHeaderDividerDoubleClick(int column);
    // A column resize by the header; column 0 stays at width 0.  finished is
    // true at the end of the drag (the layout is recalculated then).
    void OnHeaderResize(int column, int width, bool finished);
    // A header drag moved the column at display position from to position to.
    void OnHeaderMoved(int from, int to);

    // ---- state -------------------------------------------------------------------
    int columnCount() const noexcept { return ColumnCount; }
    int lastRow() const noexcept { return LastRow; }
    int currentColumn() const noexcept { return currentColumn_; }
    int firstRowNumber() const noexcept { return firstRowNumber_; }
    void setFirstRowNumber(int number) { firstRowNumber_ = number; }
    int defaultColumnWidth() const noexcept { return defaultColumnWidth_; }

    // Text of a cell; "" outside the table.  Setting outside the table does nothing.
    std::string GetCellText(int column, int row) const;
    void SetCellText(int column, int row, const std::string& text);

    // Column arrays by index; an index outside them throws std::out_of_range.
    const std::string& ColumnTitle(int column) const;
    int ColumnId(int column) const;
    int ColumnWidth(int column) const;
    // Display position of a column index, and the index at a position (-1 outside).
    int DisplayPosition(int column) const;
    int ColumnAtPosition(int position) const;
    const std::vector<int>& ColumnOrder() const noexcept { return order_; }

    // Selection: element 0 is the anchor, 1..count the selected cells.
    int SelectedCount() const noexcept { return selectedCount_; }
    int SelectionMode() const noexcept { return selectionMode_; }
    platform::CPoint SelectedCell(int k) const;

    // The open in-cell editor.
    bool EditorOpen() const noexcept { return editorOpen_; }
    int EditorColumn() const noexcept { return editorColumn_; }
    int EditorRow() const noexcept { return editorRow_; }
    const std::string& EditorText() const noexcept { return editorText_; }
    void SetEditorText(std::string text) { editorText_ = std::move(text); }

    CTableBuffer* SharedBuffer() const noexcept { return sharedBuffer_; }
    const CTableBuffer* UndoBuffer() const noexcept { return undoBuffer_.get(); }
    bool ShiftDown() const noexcept { return shiftDown_ != 0; }
    bool MouseCaptured() const noexcept { return mouseCaptured_ != 0; }

    // Layout numbers, in pixels.  The window sets the header and row heights
    // from its font before the table is initialised.
    int HeaderHeight() const noexcept { return headerHeight_; }
    int RowHeight() const noexcept { return rowHeight_; }
    void SetMetrics(int headerHeight, int rowHeight);
    int RowHeaderWidth() const;
    int ExtraWidth() const;
    int ExtraHeight() const;
    // Width and height of the content: data columns plus the row header, and
    // the header plus all rows.
    int ContentWidth() const;
    int ContentHeight() const;
    // The scroll range RecalcLayout gives the view: the content plus half the
    // last displayed column and half a row.
    int ScrollWidth() const;
    int ScrollHeight() const;

    // Called after every change of the table's content: a cell's text, or
    // rows or columns inserted or deleted (not widths or display order).
    // The project uses it to know it has unsaved changes.
    void SetChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    void AttachWindow(CTableWindow* window) noexcept { window_ = window; }
    CTableWindow* Window() const noexcept { return window_; }
    CTableView* ParentView() const noexcept { return parentView_; }
    QWidget* Owner() const noexcept { return owner_; }
    bool Visible() const noexcept { return visible_; }

protected:
    // Places the block of a buffer with its top-left cell at the display
    // position and row; texts 1, 2, ... column by column.
    void PlaceBuffer(const CTableBuffer& buffer, int startPosition, int startRow);
    // Width and height of a buffer's block of cells.
    static void BlockSize(const CTableBuffer& buffer, int& width, int& height);
    // Grows the table so that a block of width x height fits at the position and row.
    void GrowToFit(int startPosition, int startRow, int width, int height);
    void AppendColumnsUpTo(int count);
    // Both copies into a buffer: the selection's texts, rectangles and places.
    void CopySelectionInto(CTableBuffer& buffer);
    // Removes the selected cells, columns or rows.
    void RemoveSelection();
    // Refuses a whole-column or whole-row paste that has no target.
    bool RequireTarget(int mode) const;
    void RepaintWindow();
    void LayoutWindow();
    void NotifyChanged();
    // Before a paste: text that another program (or another table) put on
    // the system clipboard replaces the cell buffer.
    void AdoptClipboardText();
    bool TableRuleEnabled(int id) const;

    int ColumnCount = 0;
    int LastRow = 10;

private:
    void ReinsertColumns(const CTableBuffer& buffer, int position);
    // Before a paste of cells: what the block will write over becomes the
    // one-step undo (the rows and columns it adds are counted after).
    void SavePasteUndo(int startPosition, int startRow, int width, int height);
    // The insertion step of a column or row paste and undo: the buffer's
    // whole columns before the display position, or its whole rows before
    // the row, then the selection is cleared.
    void InsertBufferColumns(const CTableBuffer& buffer, int position);
    void InsertBufferRows(const CTableBuffer& buffer, int row);
    void ClampToTable(int& column, int& row) const;

    CTableView* parentView_;
    QWidget* owner_;
    CTableWindow* window_ = nullptr;
    std::function<void()> changeHandler_;
    int shiftDown_ = 0;
    int mouseCaptured_ = 0;
    CTableBuffer* sharedBuffer_;
    std::unique_ptr<CTableBuffer> undoBuffer_;
    int headerHeight_ = 20;
    int rowHeight_ = 18;
    int currentColumn_ = 0;
    int titleCounter_ = 0;
    int defaultColumnWidth_ = 50;
    int firstRowNumber_ = 0;
    bool visible_ = true;
    bool initialised_ = false;

    std::vector<std::string> titles_;
    std::vector<int> ids_;
    std::vector<int> widths_;
    std::vector<int> order_;                      // display position -> column index
    std::vector<std::vector<std::string>> rows_;  // rows_[row][column index]

    // Selection; element 0 is the anchor.
    int selectedCount_ = 0;
    int selectionMode_ = TABLE_SELECT_NONE;
    std::vector<platform::CRect> selectedRects_;
    std::vector<platform::CPoint> selectedCells_;

    bool editorOpen_ = false;
    int editorColumn_ = -1;
    int editorRow_ = -1;
    std::string editorText_;
    platform::CPoint lastEdited_{-1, -1};  // the anchor of a Shift+click
};
