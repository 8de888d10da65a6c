#pragma once
// The widgets of the table family.  They hold no table data: every event goes
// to the CTableCtrl they show, and they redraw from it.
//
//  CTableView  the scrolling view that hosts one table: row-header width 50,
//              and the list window made 2000 wider and 1000 taller than its
//              content so that only the view scrolls.  Derived views own
//              their table and its shared CTableBuffer.
//  CTableGrid  the grid window of a table: header and cells, drawn here.
//  CEditWnd    the single-line editor laid over the cell being edited.
//  CButtonWnd  the corner button (kind 0) and the row-number buttons (kind 1).

#include "frame/table_ctrl.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>

#include <vector>

class CTableGrid;
class CButtonWnd;

class CTableView : public QScrollArea {
    Q_OBJECT
public:
    explicit CTableView(QWidget* parent = nullptr);
    ~CTableView() override;

    int RowHeaderWidth() const noexcept { return rowHeaderWidth_; }
    int ExtraWidth() const noexcept { return extraWidth_; }
    int ExtraHeight() const noexcept { return extraHeight_; }

    // The base draws nothing; a derived view calls its table's OnDrawHook(0).
    virtual void OnDraw() {}

    // The widgets of a table: the grid at (row-header width, 0), the corner
    // button and one row button per row, all on the scrolled canvas.  The
    // table's header and row heights are taken from the view's font.
    CTableGrid* CreateTableWindow(CTableCtrl* table);
    void DestroyTableWindow();
    CTableGrid* Grid() const noexcept { return grid_; }
    QWidget* Canvas() const noexcept { return canvas_; }

    // Sizes canvas and grid from the table and places the row buttons.
    void UpdateTableLayout();
    // Row buttons exist for the rows in sight and a page above and below
    // them (a table of 10^5 rows would otherwise carry 10^5 widgets): the
    // buttons of rows FirstButtonRow() on, in row order.
    const std::vector<CButtonWnd*>& RowButtons() const noexcept { return rowButtons_; }
    int FirstButtonRow() const noexcept { return firstButtonRow_; }
    // The button of a row, null while the row is out of sight.
    CButtonWnd* RowButton(int row) const;
    CButtonWnd* CornerButton() const noexcept { return corner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceRowButtons();

    int rowHeaderWidth_ = 50;
    int extraWidth_ = 2000;
    int extraHeight_ = 1000;
    QWidget* canvas_ = nullptr;
    CTableGrid* grid_ = nullptr;
    CButtonWnd* corner_ = nullptr;
    // The row buttons live in a strip of their own below the corner, so
    // that they go in one step with it.  Buttons of rows that went out of
    // sight are kept hidden for reuse.
    QWidget* rowStrip_ = nullptr;
    std::vector<CButtonWnd*> rowButtons_;
    std::vector<CButtonWnd*> spareButtons_;
    int firstButtonRow_ = 0;
};

class CEditWnd : public QLineEdit {
    Q_OBJECT
public:
    CEditWnd(CTableView* parentView, CTableCtrl* table, QWidget* parent);
    ~CEditWnd() override;

    void SetClosing() noexcept { closing_ = true; }
    void OnProperties();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CTableView* parentView_;
    CTableCtrl* table_;
    bool closing_ = false;
};

class CButtonWnd : public QPushButton {
    Q_OBJECT
public:
    enum Kind { corner = 0, row = 1 };
    CButtonWnd(CTableView* parentView, CTableCtrl* table, Kind kind, QWidget* parent);

    void SetRow(int row) noexcept { row_ = row; }
    int Row() const noexcept { return row_; }
    Kind ButtonKind() const noexcept { return kind_; }

    // Which band of a row button a point lies in: -1 the top fifth, 1 the
    // bottom fifth, 0 the middle.  Left and top inclusive.
    static int BandAt(int y, int height);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void UpdateCursor();

    CTableView* parentView_;
    CTableCtrl* table_;
    Kind kind_;
    int row_ = -1;
    int mouseX_ = 0;
    int mouseY_ = 0;
};

class CTableGrid : public QWidget, public CTableWindow {
    Q_OBJECT
public:
    CTableGrid(CTableView* view, CTableCtrl* table, QWidget* parent);
    ~CTableGrid() override;

    CTableCtrl* Table() const noexcept { return table_; }
    CEditWnd* Editor() const noexcept { return editor_; }

    // CTableWindow
    void RepaintTable() override;
    void TableLayoutChanged() override;
    void EditorOpened() override;
    void EditorClosed() override;
    void EditorTextCommand(int id) override;
    bool EditorCommandEnabled(int id) const override;
    void PopupCellMenu() override;
    // Takes the view's table widgets down: none of them refers to the
    // table any longer.
    void TableDestroyed() override;
    void CellsCopied(const std::string& text) override;
    std::optional<std::string> ForeignClipboardText() const override;
    // The wait cursor, and the text in the status bar of the main window
    // that holds the table (through the windows it belongs to).
    void BeginLongWork(const std::string& text) override;
    void EndLongWork() override;

    // The cell menu of an open editor (its own enable rules).
    void PopupEditorMenu(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Header hit tests in grid coordinates: the column whose right divider is
    // within a few pixels of x (or -1), and the display position under x.
    int DividerAt(int x) const;
    int PositionAt(int x) const;
    void AutoScroll(const QPoint& point);

public:
    // The grid that had the focus last (kept by the focus-in events).
    static void NoteFocus(CTableGrid* grid);

private:
    CTableView* view_;
    CTableCtrl* table_;
    QPointer<CEditWnd> editor_;
    QString published_;  // the text of the cells last copied to the clipboard
    QPointer<QStatusBar> busyBar_;
    enum class HeaderDrag { none, resize, move } headerDrag_ = HeaderDrag::none;
    int dragColumn_ = -1;
    int dragPosition_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
};

// Maps a Qt key to the keys the table reacts to.
TableKey ToTableKey(int qtKey);

// The table whose grid, cell editor or row button had the keyboard focus
// last, while its grid is shown; null otherwise.  The edit commands of the
// menus and the tool bar act on it.
CTableCtrl* LastFocusedTable();
