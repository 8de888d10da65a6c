// The table family's widgets: view, grid, in-cell editor and buttons.  They
// translate Qt events into CTableCtrl calls and draw what the table holds.
#include "frame/table_view.h"

#include "frame/command_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "platform/ui/cell_text.h"

namespace {

// Shows a table as widgets on a scrolled canvas and passes mouse and key input on to the table
// object, which holds the data and the selection. The view lays out a painted grid, a corner
// button and a strip of row buttons; while a cell is edited, a line edit sits on the grid as its
// child. Calls go both ways: the widgets report presses, drags and keys, and the table has the
// attached grid repaint, lay out anew or open and close the editor. An editor or row button may be
// dismissed inside its own event handler, so it is hidden at once and deleted later or kept for
// reuse.
const QColor selection_colours[] = {QColor(0, 0, 128), QColor(0, 0, 128), QColor(128, 0, 0), QColor(0, 128, 0)};
const QColor grid_colour(128, 128, 128);

// The cell menu.
constexpr CommandMenuEntry cell_menu[] = {
    {"&Undo", ID_EDIT_UNDO},  {nullptr, 0},          {"Cu&t", ID_EDIT_CUT},
    {"&Copy", ID_EDIT_COPY},  {"&Paste", ID_EDIT_PASTE}, {"&Delete", ID_TABLE_DELETE},
    {nullptr, 0},             {"P&roperties...", ID_TABLE_PROPERTIES},
};

QRect to_qrect(const platform::CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QPointer<CTableGrid>& last_focused_grid() {
    // A QPointer turns null when the grid is deleted, so no table is reached through a dead
    // window.
    static QPointer<CTableGrid> grid;
    return grid;
}

}  // namespace

void CTableGrid::NoteFocus(CTableGrid* grid) { last_focused_grid() = grid; }

// Answers with the table last worked in, even after the focus has moved to a widget that does not
// call NoteFocus. Null if there is no such grid, or if it has been deleted or hidden.
CTableCtrl* LastFocusedTable() {
    CTableGrid* grid = last_focused_grid();
    return grid != nullptr && grid->isVisible() ? grid->Table() : nullptr;
}

// Both Enter keys, main block and keypad, become one; a key without an entry is reported as other,
// not dropped.
TableKey ToTableKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift: return TableKey::shift;
    case Qt::Key_Insert: return TableKey::insert;
    case Qt::Key_Delete: return TableKey::del;
    case Qt::Key_Tab: return TableKey::tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TableKey::enter;
    case Qt::Key_Left: return TableKey::left;
    case Qt::Key_Right: return TableKey::right;
    case Qt::Key_Up: return TableKey::up;
    case Qt::Key_Down: return TableKey::down;
    default: return TableKey::other;
    }
}

// ---- CTableView ------------------------------------------------------------------------

CTableView::CTableView(QWidget* parent) : QScrollArea(parent) {
    canvas_ = new QWidget;
    setWidget(canvas_);
    // The canvas keeps the size UpdateTableLayout gives it; a resizable widget would be fitted to
    // the viewport instead.
    setWidgetResizable(false);
    // Row buttons exist just for the neighbourhood of the visible rows, so they have to be placed
    // again whenever the view scrolls.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceRowButtons(); });
}

void CTableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    PlaceRowButtons();
}

// Null means that the row has no button at the moment, because it lies outside the range
// PlaceRowButtons covered last.
CButtonWnd* CTableView::RowButton(int row) const {
    const int index = row - firstButtonRow_;
    return index >= 0 && index < static_cast<int>(rowButtons_.size()) ? rowButtons_[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

// Detaches the table while the grid still exists; the base class would delete the widgets without
// telling it.
CTableView::~CTableView() {
    DestroyTableWindow();
}

CTableGrid* CTableView::CreateTableWindow(CTableCtrl* table) {
    DestroyTableWindow();
    const QFontMetrics metrics(font());
    // The sizes follow the view's font and have to be set before UpdateTableLayout reads them.
    table->SetMetrics(metrics.height() + 8, metrics.height() + 6);
    grid_ = new CTableGrid(this, table, canvas_);
    corner_ = new CButtonWnd(this, table, CButtonWnd::corner, canvas_);
    corner_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    rowStrip_ = new QWidget(canvas_);
    table->AttachWindow(grid_);
    grid_->show();
    corner_->show();
    rowStrip_->show();
    UpdateTableLayout();
    return grid_;
}

// The table is detached before the grid goes, so that it keeps no pointer to a deleted window. The
// pointers are nulled after each delete, so a repeated call, such as the destructor's after
// TableDestroyed, finds nothing left to do.
void CTableView::DestroyTableWindow() {
    if (grid_ && grid_->Table()) grid_->Table()->AttachWindow(nullptr);
    rowButtons_.clear();
    spareButtons_.clear();
    delete rowStrip_;  // with every row button in it
    rowStrip_ = nullptr;
    delete corner_;
    corner_ = nullptr;
    delete grid_;
    grid_ = nullptr;
}

void CTableView::UpdateTableLayout() {
    if (!grid_) return;
    CTableCtrl* table = grid_->Table();
    const int rows = table->columnCount() >= 0 ? table->lastRow() + 1 : 0;
    const int header = table->HeaderHeight();
    const bool visible = table->Visible();
    // The strip starts below the header, while the grid starts at 0 because it paints the header
    // itself.
    rowStrip_->setGeometry(0, header, rowHeaderWidth_, rows * table->RowHeight());
    rowStrip_->setVisible(visible);
    corner_->setGeometry(0, 0, rowHeaderWidth_, header);
    corner_->setVisible(visible);
    grid_->setGeometry(rowHeaderWidth_, 0, table->ContentWidth() + extraWidth_, table->ContentHeight() + extraHeight_);
    grid_->setVisible(visible);
    canvas_->resize(table->ScrollWidth(), table->ScrollHeight());
    PlaceRowButtons();
}

void CTableView::PlaceRowButtons() {
    if (!grid_ || !rowStrip_) return;
    CTableCtrl* table = grid_->Table();
    const int rows = table->columnCount() >= 0 ? table->lastRow() + 1 : 0;
    // The height is a divisor below and must not be 0.
    const int rowHeight = std::max(1, table->RowHeight());
    // The rows in sight, and a page (at least 480 pixels, for a view not
    // laid out yet) above and below.
    const int page = std::max(viewport()->height(), 480);
    // top is the scroll offset within the rows. With 20-pixel rows, a 24-pixel header, a page of
    // 480 and the scroll bar at 1000 it is 976, so the buttons cover row 24 up to, but not
    // including, row 97.
    const int top = verticalScrollBar()->value() - table->HeaderHeight();
    const int first = std::clamp((top - page) / rowHeight, 0, rows);
    const int last = std::clamp((top + 2 * page) / rowHeight + 1, first, rows);
    const int wanted = last - first;
    while (static_cast<int>(rowButtons_.size()) > wanted) {
        // A button may be inside its own event handler: it is only hidden.
        rowButtons_.back()->hide();
        spareButtons_.push_back(rowButtons_.back());
        rowButtons_.pop_back();
    }
    while (static_cast<int>(rowButtons_.size()) < wanted) {
        // Hidden buttons are used again before new ones are made, so scrolling back and forth does
        // not keep adding widgets.
        if (!spareButtons_.empty()) {
            rowButtons_.push_back(spareButtons_.back());
            spareButtons_.pop_back();
        } else {
            rowButtons_.push_back(new CButtonWnd(this, table, CButtonWnd::row, rowStrip_));
        }
    }
    firstButtonRow_ = first;
    const bool visible = table->Visible();
    for (int k = 0; k < wanted; ++k) {
        CButtonWnd* button = rowButtons_[static_cast<std::size_t>(k)];
        const int row = first + k;
        // A button belongs to a place in the range, not to a row: each call gives it a new row and
        // number. Its y counts from the top of the strip, so the header height is not added.
        button->setGeometry(0, row * rowHeight, rowHeaderWidth_, rowHeight);
        button->setText(QString::number(table->firstRowNumber() + row));
        button->SetRow(row);
        button->setVisible(visible);
    }
}

// ---- CTableGrid ----------------------------------------------------------------------------

CTableGrid::CTableGrid(CTableView* view, CTableCtrl* table, QWidget* parent)
    : QWidget(parent), view_(view), table_(table) {
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events come only while a mouse button is held, and the cursor could
    // not change over a header divider.
    setMouseTracking(true);
}

CTableGrid::~CTableGrid() {
    if (editor_) {
        // The flag comes first, so that losing the focus during the deletion does not call into
        // the table.
        editor_->SetClosing();
        delete editor_;
    }
}

void CTableGrid::RepaintTable() { update(); }

// The table is forgotten first, so that DestroyTableWindow does not call back into it. Nothing may
// use this object after the last call.
void CTableGrid::TableDestroyed() {
    table_ = nullptr;
    if (editor_) editor_->SetClosing();
    view_->DestroyTableWindow();  // deletes this grid
}

void CTableGrid::CellsCopied(const std::string& text) {
    // Remembered so that ForeignClipboardText can tell the table's own copy, by comparing the
    // texts, from something put on the clipboard later.
    published_ = QString::fromStdString(text);
    QApplication::clipboard()->setText(published_);
}

std::optional<std::string> CTableGrid::ForeignClipboardText() const {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty() || text == published_) return std::nullopt;
    return text.toStdString();
}

// Must be paired with EndLongWork: override cursors are stacked, and one left over would keep the
// wait cursor on screen. The message goes to the nearest main window above the grid that has a
// status bar; without one just the cursor changes.
void CTableGrid::BeginLongWork(const std::string& text) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyBar_ = nullptr;
    for (QWidget* w = this; w && !busyBar_; w = w->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(w)) busyBar_ = main->findChild<QStatusBar*>();
    if (busyBar_) busyBar_->showMessage(QString::fromStdString(text));
    // Shown now: the work that follows keeps the event loop waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CTableGrid::EndLongWork() {
    if (busyBar_) busyBar_->clearMessage();
    busyBar_ = nullptr;
    QApplication::restoreOverrideCursor();
}

void CTableGrid::TableLayoutChanged() {
    view_->UpdateTableLayout();
    update();
}

void CTableGrid::EditorOpened() {
    if (editor_) {
        // When the edit jumps to another cell, the old editor may still be handling the key that
        // caused it, hence the delayed deletion. The closing flag keeps its loss of focus from
        // ending the new edit.
        editor_->SetClosing();
        editor_->hide();
        editor_->deleteLater();
    }
    auto* editor = new CEditWnd(view_, table_, this);
    editor_ = editor;
    editor->setGeometry(to_qrect(table_->GetCellRect(table_->EditorColumn(), table_->EditorRow())));
    editor->setText(QString::fromStdString(table_->EditorText()));
    // Connected after the first setText, so the table's own text is not reported back as typing.
    // The comparison inside shuts out an old editor that still awaits its deletion.
    connect(editor, &QLineEdit::textChanged, this,
            [this, editor](const QString& text) {
                if (editor_ == editor) table_->SetEditorText(text.toStdString());
            });
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

void CTableGrid::EditorClosed() {
    if (!editor_) return;
    CEditWnd* editor = editor_;
    // Cleared before the editor is touched, so a nested call returns at once.
    editor_ = nullptr;
    // Keys go on to the table, not to whatever widget comes next.
    const bool focused = editor->hasFocus();
    editor->SetClosing();
    // Hiding takes the focus away, which is why it was asked for beforehand.
    editor->hide();
    editor->deleteLater();
    if (focused) setFocus(Qt::OtherFocusReason);
}

void CTableGrid::EditorTextCommand(int id) {
    if (!editor_) return;
    switch (id) {
    case ID_EDIT_COPY: editor_->copy(); break;
    case ID_EDIT_CUT: editor_->cut(); break;
    // With no text selected, del removes the character to the right of the cursor.
    case ID_TABLE_DELETE: editor_->del(); break;
    case ID_EDIT_PASTE: editor_->paste(); break;
    case ID_EDIT_UNDO: editor_->undo(); break;
    default: break;
    }
}

bool CTableGrid::EditorCommandEnabled(int id) const {
    if (!editor_) return false;
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_TABLE_DELETE: return editor_->hasSelectedText();
    case ID_EDIT_UNDO: return editor_->isUndoAvailable();
    default: return true;
    }
}

// The standard edit shortcuts reach the table as its edit commands, so that
// they act on the cells, or on the editor's text while a cell is edited.
static int edit_command_of(QKeyEvent* event) {
    // The matching follows the platform's own key bindings, including alternatives it defines
    // beside the usual ones. Zero tells the callers that the key is none of these commands.
    if (event->matches(QKeySequence::Copy)) return ID_EDIT_COPY;
    if (event->matches(QKeySequence::Cut)) return ID_EDIT_CUT;
    if (event->matches(QKeySequence::Paste)) return ID_EDIT_PASTE;
    if (event->matches(QKeySequence::Undo)) return ID_EDIT_UNDO;
    return 0;
}

void CTableGrid::PopupCellMenu() {
    const int chosen = TrackCommandMenu(
        cell_menu, [this](int id) { return table_->IsCellMenuEntryEnabled(id); }, QCursor::pos(), this);
    // Zero means that the menu was closed without a choice.
    if (chosen != 0) table_->OnCommand(chosen);
}

void CTableGrid::PopupEditorMenu(const QPoint& globalPosition) {
    if (!editor_) return;
    // The guarded pointer turns null if the editor is deleted in the meantime; the entries then
    // count as disabled and no dead widget is read.
    QPointer<CEditWnd> editor = editor_;
    const auto enabled = [this, editor](int id) {
        if (!editor) return false;
        switch (id) {
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_TABLE_DELETE: return editor->hasSelectedText();
        case ID_EDIT_UNDO: return editor->isUndoAvailable();
        case ID_TABLE_PROPERTIES: return table_->CanShowProperties(table_->EditorColumn(), table_->EditorRow()) != 0;
        default: return true;
        }
    };
    const int chosen = TrackCommandMenu(cell_menu, enabled, globalPosition, this);
    if (chosen != 0) table_->OnCommand(chosen);
}

// Returns the column whose right edge lies within 3 pixels of x, or -1. With widths 100 and 80 the
// edges are at 100 and 180, so x = 102 finds the first column. Where two edges are that close
// together, the left one wins.
int CTableGrid::DividerAt(int x) const {
    int right = 0;
    for (int position = 1; position <= table_->columnCount(); ++position) {
        const int column = table_->ColumnAtPosition(position);
        right += table_->ColumnWidth(column);
        if (std::abs(x - right) <= 3) return column;
    }
    return -1;
}

// Returns a display position, where DividerAt returns a column number. A point left of the grid
// gives 1 and one past the last column gives the last; a table without columns gives no valid
// position, hence the check on release.
int CTableGrid::PositionAt(int x) const {
    int left = 0;
    for (int position = 1; position <= table_->columnCount(); ++position) {
        const int right = left + table_->ColumnWidth(table_->ColumnAtPosition(position));
        if (x <= right) return position;
        left = right;
    }
    return table_->columnCount();
}

void CTableGrid::AutoScroll(const QPoint& point) {
    // The grid lies inside the viewport (on the scrolled canvas), so the
    // point is mapped up to it; mapping from the viewport would walk the
    // viewport's own parents and never meet the grid.
    const QPoint inView = mapTo(view_->viewport(), point);
    // ensureVisible expects canvas coordinates, so the scroll offset is added back: 50 in the
    // viewport with the bar at 200 is 250. The margins of 20 make the view scroll before the
    // pointer reaches its edge.
    view_->ensureVisible(view_->horizontalScrollBar()->value() + inView.x(),
                         view_->verticalScrollBar()->value() + inView.y(), 20, 20);
}

void CTableGrid::paintEvent(QPaintEvent* event) {
    view_->OnDraw();
    QPainter painter(this);
    const int header = table_->HeaderHeight();
    const int rowHeight = std::max(1, table_->RowHeight());
    const int count = table_->columnCount();
    const int lastRow = table_->lastRow();
    // Only the rows in the exposed part are drawn: a long table would
    // otherwise draw every row on each repaint.
    const QRect exposed = event->rect();
    // With a 24-pixel header and 20-pixel rows, an exposed strip from 100 to 139 gives rows 3 to
    // 5. In a table without rows the last index becomes -1 and the row loops do not run.
    const int firstDrawn = std::clamp((exposed.top() - header) / rowHeight, 0, std::max(0, lastRow + 1));
    const int lastDrawn = std::clamp((exposed.bottom() - header) / rowHeight, -1, lastRow);
    painter.fillRect(exposed, palette().base());
    int x = 0;
    for (int position = 1; position <= count; ++position) {
        const int column = table_->ColumnAtPosition(position);
        const int width = table_->ColumnWidth(column);
        const QRect section(x, 0, width, header);
        painter.fillRect(section, palette().button());
        painter.setPen(palette().mid().color());
        painter.drawRect(section.adjusted(0, 0, -1, -1));
        painter.setPen(palette().buttonText().color());
        painter.drawText(section.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(table_->ColumnTitle(column)));
        painter.setPen(palette().text().color());
        for (int row = firstDrawn; row <= lastDrawn; ++row) {
            const QRect cell(x, header + row * rowHeight, width, rowHeight);
            const QRect room = cell.adjusted(6, 0, -1, 0);
            painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                             platform::ui::CellDisplayText(QString::fromStdString(table_->GetCellText(column, row)),
                                                           painter.fontMetrics(), room.width()));
        }
        x += width;
    }
    // Clamped to the four entries, so that an unexpected mode cannot index past the array.
    const QColor fill = selection_colours[std::clamp(table_->SelectionMode(), 0, 3)];
    // Selected cells are painted a second time: the fill covers the text drawn above, so it is
    // drawn again in white.
    for (int k = 1; k <= table_->SelectedCount(); ++k) {
        const platform::CPoint cell = table_->SelectedCell(k);
        if (cell.y < firstDrawn || cell.y > lastDrawn) continue;
        const QRect r = to_qrect(table_->GetCellRect(cell.x, cell.y));
        painter.fillRect(r, fill);
        painter.setPen(Qt::white);
        const QRect room = r.adjusted(6, 0, -1, 0);
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                         platform::ui::CellDisplayText(QString::fromStdString(table_->GetCellText(cell.x, cell.y)),
                                                       painter.fontMetrics(), room.width()));
    }
    // The lines come last, or the selection fill would cover them.
    painter.setPen(QPen(grid_colour, 1));
    const int bottom = header + (lastRow + 1) * rowHeight;
    x = 0;
    for (int position = 1; position <= count; ++position) {
        x += table_->ColumnWidth(table_->ColumnAtPosition(position));
        painter.drawLine(x - 1, header, x - 1, bottom);
    }
    // x now holds the total width of the columns, which is how far the row lines run.
    for (int row = firstDrawn; row <= lastDrawn; ++row) {
        const int y = header + (row + 1) * rowHeight - 1;
        painter.drawLine(0, y, x, y);
    }
}

void CTableGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (p.y() < table_->HeaderHeight()) {
        if (event->button() == Qt::RightButton) {
            table_->EndCellEdit();
            table_->ShowContextMenu();
            return;
        }
        if (event->button() != Qt::LeftButton) return;
        dragStartX_ = p.x();
        // Near a divider the press starts a resize, elsewhere a possible move; whether that was a
        // move or just a click is decided on release.
        dragColumn_ = DividerAt(p.x());
        if (dragColumn_ > 0) {
            headerDrag_ = HeaderDrag::resize;
            dragStartWidth_ = table_->ColumnWidth(dragColumn_);
        } else {
            headerDrag_ = HeaderDrag::move;
            dragPosition_ = PositionAt(p.x());
        }
        return;
    }
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))
        table_->OnShiftLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::LeftButton)
        table_->OnLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        table_->ShowContextMenu();
}

void CTableGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (headerDrag_ == HeaderDrag::resize) {
        // The width is worked out from the press, not from the previous event, so errors do not
        // add up: pressed at 210 with width 100, a pointer at 225 gives 115.
        table_->OnHeaderResize(dragColumn_, dragStartWidth_ + p.x() - dragStartX_, false);
        return;
    }
    if (headerDrag_ == HeaderDrag::move) return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // Over a divider of the header the cursor offers the resize.
        if (p.y() < table_->HeaderHeight() && DividerAt(p.x()) > 0)
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
        return;
    }
    AutoScroll(p);
    // Taken after the scroll, so that the pointer is clamped to what is visible now. The inner max
    // keeps the upper bound from falling below the lower one when nothing is visible, which
    // std::clamp does not allow.
    const QRect visible = visibleRegion().boundingRect();
    const int x = std::clamp(p.x(), visible.left(), std::max(visible.left(), visible.right()));
    const int y = std::clamp(p.y(), visible.top(), std::max(visible.top(), visible.bottom()));
    table_->OnDragMouse(x, y);
}

void CTableGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const HeaderDrag drag = headerDrag_;
    // Reset before the table is called, so that whatever the call sets off finds no drag in
    // progress.
    headerDrag_ = HeaderDrag::none;
    if (drag == HeaderDrag::resize) {
        table_->OnHeaderResize(dragColumn_, dragStartWidth_ + p.x() - dragStartX_, true);
        return;
    }
    if (drag == HeaderDrag::move) {
        // Up to 4 pixels of movement still count as a click on the header, so a slight slip of the
        // hand does not move a column.
        if (std::abs(p.x() - dragStartX_) > 4)
            table_->OnHeaderMoved(dragPosition_, PositionAt(p.x()));
        else if (dragPosition_ >= 1)
            table_->OnHeaderClick(table_->ColumnAtPosition(dragPosition_));
        return;
    }
    table_->OnLButtonUp();
}

void CTableGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (p.y() >= table_->HeaderHeight() || event->button() != Qt::LeftButton) return;
    // Qt sends this event in place of the second press, and a release still follows; without a
    // drag state that release cannot resize or move a column.
    headerDrag_ = HeaderDrag::none;
    const int column = DividerAt(p.x());
    if (column > 0)
        table_->OnHeaderDividerDoubleClick(column);
    else
        table_->EndCellEdit();
}

void CTableGrid::keyPressEvent(QKeyEvent* event) {
    if (const int command = edit_command_of(event)) {
        table_->OnCommand(command);
        return;
    }
    // Escape cancels an edit (the editor's own); passed on from the grid it
    // would close the window around the table.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    table_->OnKeyDown(ToTableKey(event->key()));
    // QWidget leaves the key unaccepted, so it goes on to the parent widgets once the table has
    // seen it.
    QWidget::keyPressEvent(event);
}

void CTableGrid::focusInEvent(QFocusEvent* event) {
    NoteFocus(this);
    QWidget::focusInEvent(event);
}

void CTableGrid::keyReleaseEvent(QKeyEvent* event) {
    table_->OnKeyUp(ToTableKey(event->key()));
    QWidget::keyReleaseEvent(event);
}

// ---- CEditWnd --------------------------------------------------------------------------------

CEditWnd::CEditWnd(CTableView* parentView, CTableCtrl* table, QWidget* parent)
    : QLineEdit(parent), parentView_(parentView), table_(table) {
    setFrame(true);
}

CEditWnd::~CEditWnd() {
    parentView_ = nullptr;
    table_ = nullptr;
}

bool CEditWnd::event(QEvent* event) {
    // Tab moves to the next cell instead of the next widget.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        // The base class would use Tab to change the focus before keyPressEvent saw it. Shift+Tab
        // normally arrives as Key_Backtab and is not caught here.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QLineEdit::event(event);
}

void CEditWnd::keyPressEvent(QKeyEvent* event) {
    // Once the editor is closing it no longer speaks for the cell, so the shortcut is left to the
    // line edit.
    if (const int command = edit_command_of(event); command && table_ && !closing_) {
        table_->OnCommand(command);
        return;
    }
    // Escape drops what was typed and keeps the window: passed on, it would
    // close the dialog around the table.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (table_ && !closing_) table_->CancelCellEdit();
        return;
    }
    // The line edit acts first, so an arrow key has already moved the text cursor when the table
    // hears of it.
    QLineEdit::keyPressEvent(event);
    const TableKey key = ToTableKey(event->key());
    switch (key) {
    case TableKey::tab:
    case TableKey::enter:
    case TableKey::left:
    case TableKey::right:
    case TableKey::down:
    case TableKey::up:
        // This call may close the editor, which stays alive until the handler has returned because
        // the grid uses deleteLater.
        if (table_ && !closing_) table_->OnEditorKey(key);
        // The line edit leaves Tab and Enter unaccepted; passed on to the
        // parents, they would move the focus out of the next cell's editor
        // and end that edit at once.
        event->accept();
        break;
    default:
        break;
    }
}

void CEditWnd::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The editor's focus counts as its grid's, so LastFocusedTable finds the table during an edit
    // as well.
    CTableGrid::NoteFocus(qobject_cast<CTableGrid*>(parentWidget()));
}

void CEditWnd::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The editor's own menu takes the focus for a moment; that is no end of the edit.
    if (event->reason() == Qt::PopupFocusReason) return;
    // Leaving the editor ends the edit. While the grid takes the editor down the flag prevents
    // this, as that edit is already over or another cell is being edited.
    if (!closing_ && table_) table_->EndCellEdit();
}

void CEditWnd::mouseDoubleClickEvent(QMouseEvent*) { OnProperties(); }

// Shows the table's menu in place of the line edit's standard one.
void CEditWnd::contextMenuEvent(QContextMenuEvent* event) {
    if (auto* grid = qobject_cast<CTableGrid*>(parentWidget())) grid->PopupEditorMenu(event->globalPos());
}

void CEditWnd::OnProperties() {
    if (!table_) return;
    if (table_->CanShowProperties(table_->EditorColumn(), table_->EditorRow()))
        table_->ShowProperties(table_->EditorColumn(), table_->EditorRow());
}

// ---- CButtonWnd ----------------------------------------------------------------------------------

CButtonWnd::CButtonWnd(CTableView* parentView, CTableCtrl* table, Kind kind, QWidget* parent)
    : QPushButton(parent), parentView_(parentView), table_(table), kind_(kind) {
    // In a dialog a push button is an auto-default button, and Enter could trigger it.
    setAutoDefault(false);
    setDefault(false);
    // A click has to bring the focus here, or the shortcuts for the selected rows would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

// Divides the height into fifths: at 20 pixels, 0 to 3 is the upper band (-1) and 16 to 19 the
// lower one (1). The middle and points outside the button give 0.
int CButtonWnd::BandAt(int y, int height) {
    if (y >= 0 && y < height / 5) return -1;
    if (y >= 4 * height / 5 && y < height) return 1;
    return 0;
}

void CButtonWnd::UpdateCursor() {
    if (kind_ == row && BandAt(mouseY_, height()) != 0)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void CButtonWnd::mouseMoveEvent(QMouseEvent* event) {
    mouseX_ = event->position().toPoint().x();
    mouseY_ = event->position().toPoint().y();
    UpdateCursor();
    QPushButton::mouseMoveEvent(event);
}

void CButtonWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        table_->ShowContextMenu();
        QPushButton::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) return QPushButton::mousePressEvent(event);
    mouseX_ = event->position().toPoint().x();
    mouseY_ = event->position().toPoint().y();
    if (kind_ == corner) {
        table_->Redraw();
        QPushButton::mousePressEvent(event);
        return;
    }
    // The base class is not called, so the button does not show as pressed; the insertion itself
    // waits for the double click.
    if (BandAt(mouseY_, height()) != 0) return;  // a band press is the start of a row insertion
    table_->SelectRow(row_);
    QPushButton::mousePressEvent(event);
}

void CButtonWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    mouseY_ = event->position().toPoint().y();
    const int band = kind_ == row ? BandAt(mouseY_, height()) : 0;
    if (band == 0) return QPushButton::mouseDoubleClickEvent(event);
    // Row numbers shift with the insertion, so the old selection goes first. On the button of row
    // 4 the upper band then inserts at 4 and the lower one at 5.
    table_->ClearSelection();
    table_->InsertRows(band < 0 ? row_ : row_ + 1, 1);
}

void CButtonWnd::keyPressEvent(QKeyEvent* event) {
    // Rows selected by their buttons are copied, cut and pasted with the
    // desktop's keys as cells are.
    if (const int command = edit_command_of(event)) {
        table_->OnCommand(command);
        return;
    }
    if (event->key() == Qt::Key_Insert) return QPushButton::keyPressEvent(event);
    // The base class is left out, so Space goes to the table and does not click the button.
    table_->OnKeyDown(ToTableKey(event->key()));
}

void CButtonWnd::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert) return QPushButton::keyReleaseEvent(event);
    table_->OnKeyUp(ToTableKey(event->key()));
}

// A button's focus counts as its grid's, so LastFocusedTable also finds the table after a row has
// been selected by its button.
void CButtonWnd::focusInEvent(QFocusEvent*) { CTableGrid::NoteFocus(parentView_ ? parentView_->Grid() : nullptr); }
