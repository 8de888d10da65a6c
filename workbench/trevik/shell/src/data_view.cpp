/*
 * Shows a data table as an editable grid in an MDI window and mirrors its columns in the explorer
 * tree. The model reads cells straight from the table, and edits come back through setData into
 * EndCellEdit. Changes of structure go through TableChanged, which resets the model and then
 * brings header, tree and column lists into line. Menus, keys and tree all send the command ids
 * that RegisterCommands binds. Table columns and display positions count from 1, Qt sections and
 * rows from 0, so watch the offsets.
 */
#include "data_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

#include "column_dialogs.h"
#include "field_help.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "import_table_dlg.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "trevik/ascii_table.h"
#include "platform/ui/cell_text.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_import.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The lowest byte is red, the next green, the third blue: 0x800000 gives red 0, green 0 and blue
// 128.
QColor ToColour(fenwic::COLORREF c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// Icons of the column roles in the explorer.
struct RoleIcon {
    const char* name;
    unsigned colour;
};
// A role outside the four known ones gets the same icon as an auxiliary column.
RoleIcon RoleIconOf(int role) {
    switch (role) {
        case kRoleArgument: return {"TRV_ICON_ColumnX", 0x2060C0};
        case kRoleFunction: return {"TRV_ICON_ColumnF", 0x20A040};
        case kRoleErrorBar: return {"TRV_ICON_ColumnE", 0xC04020};
        case kRoleAuxiliary: return {"TRV_ICON_ColumnU", 0x808080};
        default: return {"TRV_ICON_ColumnU", 0x808080};
    }
}

}  // namespace

// ---- model ---------------------------------------------------------------

DataTableModel::DataTableModel(CDataView& view) : view_(view) {}

// A valid parent means a cell, and cells of a flat table have no children, so the answer is 0
// there.
int DataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : view_.table().row_count();
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : view_.table().column_count();
}

// Answers the display and edit roles with the same raw text, so an editor opens on the full cell
// even where the grid shows it cut. Section 0 is table column 1.
QVariant DataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Q(view_.table().column(index.column() + 1).cell(index.row()));
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section;  // rows are numbered from 0
    // A section outside the table gets an empty answer before column() is reached with a number
    // the table does not have.
    if (section < 0 || section >= view_.table().column_count()) return {};
    return Q(view_.table().column(section + 1).name());
}

Qt::ItemFlags DataTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Turns Qt's indexes into table numbering and leaves the rest to EndCellEdit, which also decides
// whether the text changed at all.
bool DataTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    view_.EndCellEdit(index.column() + 1, index.row(), value.toString().toStdString());
    return true;
}

// Called when the table already has its new shape. The reset makes the view drop its selection and
// current cell and ask for the counts again.
void DataTableModel::Reset() {
    beginResetModel();
    endResetModel();
}

// Both ends are included, and the numbers are Qt's, with columns from 0.
void DataTableModel::CellsChanged(int first_row, int last_row, int first_column, int last_column) {
    emit dataChanged(index(first_row, first_column), index(last_row, last_column));
}

// ---- delegate ------------------------------------------------------------

CellDelegate::CellDelegate(CDataView& view) : QStyledItemDelegate(&view), view_(view) {}

// Draws from the table's own string instead of going through the model's data(), so painting a
// cell copies it just into the reused buffer.
void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const std::string& cell = view_.table().column(index.column() + 1).cell(index.row());
    // Numbers are plain ASCII: the buffer is reused without allocating.
    bool ascii = true;
    // The cast matters: where char is signed, a byte such as 0xC3 is negative and would pass as
    // less than 0x80. One such byte sends the whole text through the UTF-8 conversion.
    for (char c : cell) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        text_.resize(static_cast<qsizetype>(cell.size()));
        QChar* out = text_.data();
        for (std::size_t k = 0; k < cell.size(); ++k) out[k] = QLatin1Char(cell[k]);
    } else {
        text_ = QString::fromStdString(cell);
    }
    const bool selected = option.state & QStyle::State_Selected;
    // The fill comes from the customisation record and depends on how the selection was begun, so
    // the style's own highlight is not used.
    if (selected) painter->fillRect(option.rect, view_.SelectionColour());
    painter->setPen(selected ? Qt::white : Qt::black);
    painter->drawText(TextRoom(option.rect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ShownText(text_, painter->fontMetrics(), option.rect));
}

// Static, so that painting and ShownCellText apply the same rule.
QString CellDelegate::ShownText(const QString& text, const QFontMetrics& metrics, const QRect& cell) {
    // A number that does not fit is shown by its leading digits marked
    // cut, never rounded or cut at the edge; the no-value marker shows as an
    // empty cell.
    return platform::ui::CellDisplayText(text, metrics, TextRoom(cell).width(), kNoValue);
}

// Gives the text the delegate would draw at the cell's present width. It must measure with the
// viewport's font, as the drawing does.
QString CDataView::ShownCellText(int column_index, int row) const {
    const QRect cell = visualRect(model()->index(row, column_index - 1));
    return CellDelegate::ShownText(Q(table().column(column_index).cell(row)), viewport()->fontMetrics(), cell);
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(true);
    // The delegate has to watch the editor for eventFilter to see its keys. The cast is needed
    // because this function is const while a filter object is not.
    editor->installEventFilter(const_cast<CellDelegate*>(this));
    return editor;
}

// Takes the moving keys away from the editor and from Qt's own handling: the text is committed,
// the editor closed without a hint, and OnEditorKey opens the next cell. Other keys go on to the
// base class.
bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor != nullptr && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down ||
            key == Qt::Key_Up) {
            // Taken before the commit, because storing the cell runs code that may change the
            // view's current cell. The next cell is counted from the one that was edited.
            const QModelIndex at = view_.currentIndex();
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (at.isValid()) view_.OnEditorKey(key, at.column() + 1, at.row());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- view ----------------------------------------------------------------

CDataView::CDataView(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, QWidget* parent)
    : QTableView(parent),
      workbench_(workbench),
      name_(name),
      item_(item),
      table_(std::make_unique<DataTable>(ColumnNaming::by_role, workbench.GetDataCustom().nRows)) {
    setObjectName(QStringLiteral("DataView"));
    // table_ was built in the initialiser list, because attaching the model makes the view ask for
    // row and column counts at once.
    model_ = std::make_unique<DataTableModel>(*this);
    setModel(model_.get());
    delegate_ = new CellDelegate(*this);
    setItemDelegate(delegate_);
    // One connected block at a time, which is what Selection() describes by its two corners.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Tab inside an editor is handled by OnEditorKey; outside one it moves the keyboard focus as
    // in other widgets.
    setTabKeyNavigation(false);
    setWordWrap(false);
    // Dragging a header changes the display order alone, so a section's logical number and its
    // visual place can differ from here on.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setDefaultSectionSize(kNewColumnWidth);
    horizontalHeader()->setMinimumSectionSize(8);
    // Rows keep one height, and a double click near the edge of a row button is used to insert a
    // row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumWidth(50);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Also fires for the moves SyncHeader makes; OnSectionMoved ignores those by syncing_.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { Guarded("moving a column", [this] { OnSectionMoved(); }); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &CDataView::OnSectionResized);
    // Remembers that the selection began on a column header. A press on a header does not pass
    // through the view's mousePressEvent, which would set the mode back to single cells.
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int logical) {
        mode_ = kWholeColumns;
        current_column_ = logical + 1;
    });
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this] { mode_ = kWholeRows; });
    // A double click on a divider inserts a column right after that column.
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
        // Section 0 is table column 1, so its right-hand neighbour is column 2, which is logical +
        // 2.
        Guarded("inserting a column", [this, logical] {
            table_->InsertColumn(logical + 2, -1, kNewColumnWidth, "");
            Changed(true);
        });
    });
    // Mouse events of a header arrive at its viewport, so the filter for the row buttons has to
    // sit there.
    verticalHeader()->viewport()->installEventFilter(this);
    RegisterCommands();
}

CDataView::~CDataView() {
    // The explorer items go with the table; its connections are told.
    if (auto* explorer = workbench_.GetExplorer())
        for (auto& [column, item] : column_items_) explorer->DeleteItem(item);
    // The pairs hold plain pointers to the table's columns and must not be used once the table is
    // gone.
    column_items_.clear();
}

void CDataView::set_name(const std::string& name) { name_ = name; }

// Goes by mode_, the way the selection was begun, and not by the mode Selection() works out from
// the cells covered.
QColor CDataView::SelectionColour() const {
    const CDataCustom& custom = workbench_.GetDataCustom();
    switch (mode_) {
        case kWholeColumns: return ToColour(custom.clrCols);
        case kWholeRows: return ToColour(custom.clrRows);
        default: return ToColour(custom.clrCell);
    }
}

// The first column is the argument and the rest are functions: nCols 3 gives one argument and two
// functions, 0 gives an empty table. It ends in TableChanged, not Changed, so it does not itself
// mark the project as modified.
void CDataView::CreateTable() {
    const int columns = workbench_.GetDataCustom().nCols;
    if (columns >= 1) table_->AppendColumn(kRoleArgument);
    for (int c = 2; c <= columns; ++c) table_->AppendColumn(kRoleFunction);
    TableChanged();
}

void CDataView::AdoptTable(std::unique_ptr<DataTable> table) {
    // The items go before the old table does. A pair that survived would hold the address of a
    // deleted column, and a new column placed at that address would be taken for the old one.
    if (auto* explorer = workbench_.GetExplorer())
        for (auto& [column, item] : column_items_) explorer->DeleteItem(item);
    column_items_.clear();
    table_ = std::move(table);
    received_ = false;
    TableChanged();
}

// The order matters: the reset gives the header its new number of sections, and only then can they
// be moved and resized. syncing_ keeps the signals of that work from being written back into the
// table as if the user had dragged something. The tree and the lists of column names follow, once
// the table and header agree.
void CDataView::TableChanged() {
    syncing_ = true;
    model_->Reset();
    SyncHeader();
    syncing_ = false;
    SyncTree();
    workbench_.RefreshColumnLists();
}

// A new column is 50 pixels wide, where 4.5e-12 shows only cut.  A column
// that arrives with data, or whose cell was typed, is made as wide as its
// numbers need to show whole (never narrower than it is, and at most three
// long numbers wide); a sample of its cells stands for a long column.
void CDataView::WidenColumnForNumbers(int column_index, std::size_t first, std::size_t last) {
    const QFontMetrics metrics = viewport()->fontMetrics();
    const int most = 3 * metrics.horizontalAdvance(QStringLiteral("-8.88888888888888e-308,"));
    // A cell's rectangle is its section less the grid line.
    const int grid = showGrid() ? 1 : 0;
    // What a section loses to the grid line and the text's margins. If 41 of 50 pixels were left
    // for text, the margin would be 9, and adding it turns a text width into a column width.
    const int margin = kNewColumnWidth - CellDelegate::TextRoom(QRect(0, 0, kNewColumnWidth - grid, 1)).width();
    constexpr std::size_t kSampled = 400;
    DataColumn& column = table_->column(column_index);
    const std::vector<std::string>& cells = column.cells();
    // Callers may pass a huge last to mean the whole column.
    last = std::min(last, cells.size());
    // 1000 cells give a step of 2 and 500 looks, 2000 cells a step of 5 and 400 looks; below 800
    // cells the step is 1. The inner minimum keeps the unsigned difference from wrapping when
    // first lies past the end.
    const std::size_t step = std::max<std::size_t>(1, (last - std::min(first, last)) / kSampled);
    int widest = 0;
    // A text that is no number keeps the column's width.
    for (std::size_t r = first; r < last; r += step)
        if (!cells[r].empty()) widest = std::max(widest, platform::ui::CellNumbersWidth(Q(cells[r]), metrics));
    // With widest 120 and margin 9, a column of 50 pixels grows to 129 and one of 200 stays at
    // 200. When no number was measured, widest is 0 and the width is left alone.
    if (widest > 0) column.set_width(std::max(column.width(), std::min(widest, most) + margin));
}

// Changes the widths in the table alone; the callers follow with TableChanged, which carries them
// to the header.
void CDataView::WidenColumnsForNumbers() {
    for (int c = 1; c <= table_->column_count(); ++c) WidenColumnForNumbers(c, 0, std::size_t(-1));
}

void CDataView::SyncHeader() {
    QHeaderView* header = horizontalHeader();
    const int n = table_->column_count();
    // Settles the positions from left to right; a later move takes a section from further right
    // and so does not disturb those already placed. For the order 3, 1, 2 the first step moves
    // section 2 to the front, and the other two already stand right.
    for (int p = 1; p <= n; ++p) {
        const int logical = table_->column_at(p) - 1;
        const int visual = header->visualIndex(logical);
        if (visual != p - 1) header->moveSection(visual, p - 1);
    }
    // EndCellEdit also calls this with syncing_ off. The resize signal then writes the same width
    // back to the column.
    for (int c = 1; c <= n; ++c) header->resizeSection(c - 1, table_->column(c).width());
}

void CDataView::OnSectionMoved() {
    if (syncing_) return;
    QHeaderView* header = horizontalHeader();
    // Slot 0 is a filler, so that order[p] is the column at position p. Dragging the first of
    // three columns to the end gives 0, 2, 3, 1.
    std::vector<int> order{0};
    for (int v = 0; v < table_->column_count(); ++v) order.push_back(header->logicalIndex(v) + 1);
    table_->set_order(order);
    workbench_.SetModified(1);
}

void CDataView::OnSectionResized(int logical, int, int new_size) {
    // Resizes made by SyncHeader during a table change are skipped, and a section the table does
    // not have is never looked up.
    if (syncing_ || logical < 0 || logical >= table_->column_count()) return;
    table_->column(logical + 1).set_width(new_size);
    workbench_.SetModified(1);
}

// Matches the explorer's items to the columns: items of vanished columns go first, then each
// column gets an item or has its old one updated. Without an explorer or a table item there is
// nothing to do.
void CDataView::SyncTree() {
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    if (explorer == nullptr || item_ == nullptr) return;
    // Items of columns that are gone.
    for (auto k = column_items_.size(); k-- > 0;) {
        // Runs from the back, so that erasing an entry does not shift one still to be checked. An
        // index of 0 means the table no longer has that column.
        if (table_->index_of(column_items_[k].first) != 0) continue;
        explorer->DeleteItem(column_items_[k].second);
        column_items_.erase(column_items_.begin() + static_cast<long>(k));
    }
    for (int c = 1; c <= table_->column_count(); ++c) {
        DataColumn& column = table_->column(c);
        const RoleIcon icon = RoleIconOf(column.role());
        const int image = workbench_.TreeImage(icon.name, icon.colour);
        HTREEITEM item = ColumnItem(&column);
        // An existing item is updated in place rather than built again, so whatever hangs below it
        // in the tree stays.
        if (item == nullptr) {
            item = explorer->InsertItem(Q(column.name()), image, image, item_, glemmar::TVI_SORT);
            column_items_.emplace_back(&column, item);
        } else {
            if (explorer->GetItemText(item) != Q(column.name())) explorer->SetItemText(item, Q(column.name()));
            explorer->SetItemImage(item, image, image);
        }
        // TellColumnInfo finds the tree row through this handle, so it is set again on every pass.
        column.set_tree_item(item);
        if (QTreeWidgetItem* row = glemmar::ToItem(item)) row->setToolTip(0, Q(ColumnInfo(c)));
    }
}

// Looks the column up by address and not by name, so a rename does not lose its item.
HTREEITEM CDataView::ColumnItem(const DataColumn* column) const {
    for (const auto& [bound, item] : column_items_)
        if (bound == column) return item;
    return nullptr;
}

// Returns 0 for an item that belongs to no column; the callers test for that before using the
// number.
int CDataView::FindColumnByItem(HTREEITEM item) const {
    for (const auto& [column, bound] : column_items_)
        if (bound == item) return table_->index_of(column);
    return 0;
}

// ---- selection -----------------------------------------------------------

TableSelection CDataView::Selection() const {
    // Merges the selected ranges into one block given by display positions and rows. An empty
    // selection, a table without columns or one without rows gives the default value, which
    // callers test with empty().
    TableSelection selection;
    const QItemSelection ranges = selectionModel() != nullptr ? selectionModel()->selection() : QItemSelection();
    if (ranges.isEmpty() || table_->column_count() < 1 || table_->last_row() < 0) return selection;
    // The bounds start inverted, first beyond the end and last before the start, so the first
    // range replaces them all.
    int first_position = table_->column_count() + 1, last_position = 0, first_row = table_->last_row() + 1, last_row = -1;
    const QHeaderView* header = horizontalHeader();
    for (const QItemSelectionRange& range : ranges) {
        for (int logical = range.left(); logical <= range.right(); ++logical) {
            // Ranges speak of logical sections, but the block is what the user sees. With display
            // order 3, 1, 2, sections 2 and 0 are positions 1 and 2, which are neighbours although
            // their numbers are not.
            const int position = header->visualIndex(logical) + 1;
            first_position = std::min(first_position, position);
            last_position = std::max(last_position, position);
        }
        first_row = std::min(first_row, range.top());
        last_row = std::max(last_row, range.bottom());
    }
    if (last_position == 0 || last_row < 0) return selection;
    int mode = kCellBlock;
    // The mode is confirmed by what is really covered: a selection begun on a column header but
    // later reduced to some rows is treated as a block of cells.
    if (mode_ == kWholeColumns && first_row == 0 && last_row == table_->last_row()) mode = kWholeColumns;
    if (mode_ == kWholeRows && first_position == 1 && last_position == table_->column_count()) mode = kWholeRows;
    selection = {mode, first_position, first_row, last_position, last_row};
    return selection;
}

void CDataView::SelectBlock(int mode, int first_position, int first_row, int last_position, int last_row) {
    mode_ = mode;
    const QHeaderView* header = horizontalHeader();
    QItemSelection selection;
    // Neighbouring positions may be distant sections once columns have been moved, so each column
    // is added as a range of its own.
    for (int p = first_position; p <= last_position; ++p) {
        const int logical = header->logicalIndex(p - 1);
        selection.select(model_->index(first_row, logical), model_->index(last_row, logical));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    setCurrentIndex(model_->index(first_row, header->logicalIndex(first_position - 1)));
    // Making a cell current lets the view select by its own rules, which can reduce the block to
    // that cell, so the block is selected once more.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CDataView::ClearSelection() {
    if (selectionModel() != nullptr) selectionModel()->clearSelection();
}

bool CDataView::eventFilter(QObject* object, QEvent* event) {
    // A double click near the top or bottom edge of a row button inserts an
    // empty row before or after that row.
    if (object == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        // Is -1 when the click falls below the last row, and then the event goes on to the base
        // class.
        const int row = verticalHeader()->logicalIndexAt(y);
        if (row >= 0) {
            const int top = verticalHeader()->sectionViewportPosition(row);
            const int bottom = top + verticalHeader()->sectionSize(row);
            // For a row from 40 to 60, a click at 43 inserts before it, since 3 is less than 4,
            // and one at 56 inserts after it, since 4 pixels remain. A click at 50 gives -1 and is
            // left to the header.
            const int at = y - top < 4 ? row : bottom - y <= 4 ? row + 1 : -1;
            if (at >= 0) {
                Guarded("inserting a row", [this, at] {
                    table_->InsertRows(at, 1);
                    Changed(true);
                });
                return true;
            }
        }
    }
    return QTableView::eventFilter(object, event);
}

void CDataView::mousePressEvent(QMouseEvent* event) {
    // Set before the base class changes the selection, so that the new cells are painted in the
    // cell colour.
    mode_ = kCellBlock;
    QTableView::mousePressEvent(event);
}

// ---- cells ---------------------------------------------------------------

void CDataView::EndCellEdit(int column_index, int row, const std::string& text) {
    DataColumn& column = table_->column(column_index);
    // Closing an editor without a change ends here: no message, no repaint of the plots and no
    // modified mark.
    if (column.cell(row) == text) return;
    column.set_cell(row, text);
    // The flag is set when data arrives through ImportData; a typed cell means the table no longer
    // holds just what was received.
    received_ = false;
    // The text stays as typed; the message names the cell and what it holds,
    // the row by the label the table shows (rows are labelled from 0).
    if (!CellHoldsNumbers(text)) {
        platform::ask("Syntax error detected: column " + column.name() + ", row " + std::to_string(row) + " holds \"" +
                          text + "\", which does not read as numbers.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
    } else {
        // A number typed wider than its column widens it, so that it shows
        // whole rather than cut.
        const int width = column.width();
        // Measures the one edited row, so the cost does not grow with the length of the column.
        // The header is touched only if the width really changed.
        WidenColumnForNumbers(column_index, static_cast<std::size_t>(row), static_cast<std::size_t>(row) + 1);
        if (column.width() != width) SyncHeader();
    }
    // A curve bound to the column draws its new value at once.
    if (!column.connections().empty()) workbench_.DataChanged();
    workbench_.SetModified(1);
}

void CDataView::EditCell(int column_index, int row) {
    const QModelIndex at = model_->index(row, column_index - 1);
    // The cell is made current before its editor opens, because eventFilter reads the current
    // index to learn which cell a key belongs to.
    setCurrentIndex(at);
    edit(at);
}

// Chooses the next cell after a moving key and opens its editor, wrapping at the ends. In a table
// of three columns, Tab in column 3 gives 3 % 3 + 1 = 1 in the same row, and Down in the last row
// goes to row 0 of the same column.
void CDataView::OnEditorKey(int key, int column_index, int row) {
    const int n = table_->column_count(), last = table_->last_row();
    if (n < 1 || last < 0) return;
    switch (key) {
        case Qt::Key_Tab: EditCell(column_index % n + 1, row); break;  // column-index order, not display
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down: EditCell(column_index, row >= last ? 0 : row + 1); break;
        case Qt::Key_Up: EditCell(column_index, row <= 0 ? last : row - 1); break;
        default: break;
    }
}

// The common end of a change made by the user. A change of structure rebuilds model, header and
// tree, which also drops the selection; a change of contents needs just a repaint. Either way the
// plots are told and the project is marked modified.
void CDataView::Changed(bool structure) {
    received_ = false;
    if (structure) TableChanged();
    else viewport()->update();
    workbench_.DataChanged();
    workbench_.SetModified(1);
}

void CDataView::CopyCells() {
    const TableSelection selection = Selection();
    if (selection.empty()) return;
    // Copies twice: into the workbench's own table clipboard and, as text, onto the system
    // clipboard. The text is also kept in ClipboardText(), and pasting compares it with the system
    // clipboard to learn whether another program has copied something since. The qualified name is
    // needed because the member function hides the free one.
    trevik::CopyCells(*table_, selection, workbench_.GetTableClipboard());
    workbench_.ClipboardText() = Q(SelectionText(*table_, selection));
    QApplication::clipboard()->setText(workbench_.ClipboardText());
}

void CDataView::CutCells() {
    const TableSelection selection = Selection();
    if (selection.empty()) return;
    // Puts the text on the system clipboard while the cells still exist; the free function then
    // takes them out of the table.
    CopyCells();
    trevik::CutCells(*table_, selection, workbench_.GetTableClipboard());
    ClearSelection();
    // A block of cells keeps the table's shape, whereas cutting whole rows or columns calls for
    // the full rebuild.
    Changed(selection.mode != kCellBlock);
}

void CDataView::DeleteCells() {
    const TableSelection selection = Selection();
    if (selection.empty()) return;
    // Passes undo_ along so that UndoCells can bring the cells back. Neither clipboard is touched.
    trevik::DeleteCells(*table_, selection, undo_);
    ClearSelection();
    Changed(selection.mode != kCellBlock);
}

// While the system clipboard still holds the text of our own last copy, the richer table clipboard
// decides together with the present selection mode. Otherwise some text and a cell to put it at
// are enough.
bool CDataView::CanPaste() const {
    const QString text = QApplication::clipboard()->text();
    const TableClipboard& shared = workbench_.GetTableClipboard();
    const bool have_cell = currentIndex().isValid() || !Selection().empty();
    if (!shared.empty() && text == workbench_.ClipboardText())
        return trevik::CanPaste(shared, Selection().mode, have_cell);
    return !text.isEmpty() && have_cell;
}

void CDataView::PasteCells() {
    if (!CanPaste()) return;
    const TableSelection selection = Selection();
    // The paste starts at the upper left of the selection, or else at the current cell. Positions
    // are display positions, hence the conversion by visualIndex. With neither of them the target
    // keeps its defaults.
    PasteTarget target;
    if (!selection.empty()) {
        target.position = selection.first_position();
        target.row = selection.first_row();
    } else if (currentIndex().isValid()) {
        target.position = horizontalHeader()->visualIndex(currentIndex().column()) + 1;
        target.row = currentIndex().row();
    }
    const QString text = QApplication::clipboard()->text();
    const TableClipboard& shared = workbench_.GetTableClipboard();
    if (!shared.empty() && text == workbench_.ClipboardText()) {
        trevik::PasteCells(*table_, shared, target);
    } else {
        // Text from another program: a block of tab-separated cells.
        trevik::PasteCells(*table_, BlockFromText(text.toStdString()), target);
    }
    ClearSelection();
    // Treated as a change of structure whatever was pasted, so row and column counts are read
    // again.
    Changed(true);
}

bool CDataView::CanUndo() const { return trevik::CanUndo(undo_, *table_); }

void CDataView::UndoCells() {
    // A negative result means nothing was undone, so the project is not marked as modified.
    if (trevik::UndoCells(*table_, undo_) < 0) return;
    Changed(true);
}

// One whole column shows its description; any other selection shows its number of cells. The
// position is translated to a column index first, as the two differ after a column was dragged.
void CDataView::ShowProperties() {
    const TableSelection selection = Selection();
    if (selection.empty()) return;
    if (selection.mode == kWholeColumns && selection.first_position() == selection.last_position()) {
        current_column_ = table_->column_at(selection.first_position());
        ShowColumnInfo();
        return;
    }
    platform::ask(std::to_string(selection.cell_count()) + " cells selected.", platform::PromptKind::ok,
                  platform::PromptSeverity::information);
}

// Returns an empty text for a number outside the table, which TellColumnInfo uses as its test. The
// same text serves as the tip of the explorer item and in the message box. An auxiliary column is
// described without the number of connections.
std::string CDataView::ColumnInfo(int column_index) const {
    if (column_index < 1 || column_index > table_->column_count()) return {};
    const DataColumn& column = table_->column(column_index);
    const std::string count = std::to_string(column.connections().size()) + " connection(s) with GRAPHs established";
    switch (column.role()) {
        case kRoleArgument: return "Argument Column:: " + column.name() + "\n" + count;
        case kRoleFunction: return "Function Column:: " + column.name() + "\n" + count;
        case kRoleErrorBar: return "Error Bar Column:: " + column.name() + "\n" + count;
        case kRoleAuxiliary: return "Auxilary Column:: " + column.name() + "\n";
        default: return count;
    }
}

void CDataView::ShowColumnInfo() {
    if (current_column_ < 1 || current_column_ > table_->column_count()) return;
    platform::ask(ColumnInfo(current_column_), platform::PromptKind::ok, platform::PromptSeverity::information);
}

void CDataView::TellColumnInfo(int column_index) {
    std::string text = ColumnInfo(column_index);
    if (text.empty()) return;
    const DataColumn& column = table_->column(column_index);
    if (QTreeWidgetItem* row = glemmar::ToItem(column.tree_item())) row->setToolTip(0, Q(text));
    // The status bar says it in one plain sentence.
    const char* role = column.role() == kRoleArgument   ? "Argument"
                       : column.role() == kRoleFunction ? "Function"
                       : column.role() == kRoleErrorBar ? "Error bar"
                                                         : "Auxiliary";
    const std::size_t uses = column.connections().size();
    // A function column F with two connections reads "Function column F, used by 2 curves or
    // surfaces".
    std::string line = std::string(role) + " column " + column.name();
    if (column.role() != kRoleAuxiliary)
        line += uses == 0   ? ", used by no curve or surface"
                : uses == 1 ? ", used by 1 curve or surface"
                            : ", used by " + std::to_string(uses) + " curves or surfaces";
    workbench_.SetStatusText(0, line);
}

void CDataView::InsertColumns(int count) {
    // The end is worked out again on each pass: two columns added to a table of three become
    // columns 4 and 5.
    for (int k = 0; k < count; ++k) table_->InsertColumn(table_->column_count() + 1, kRoleFunction, kNewColumnWidth, "");
    Changed(true);
}

void CDataView::InsertRowsAtEnd(int count) {
    if (count < 1) return;
    // last_row() counts from 0, so a table ending at row 9 gets its new rows from 10 on, and one
    // without rows, where it is -1, from 0.
    table_->InsertRows(table_->last_row() + 1, count);
    Changed(true);
}

void CDataView::SetRole(int column_index, int role) {
    // Also catches 0, the value of current_column_ after its column was deleted.
    if (column_index < 1 || column_index > table_->column_count()) return;
    DataColumn& column = table_->column(column_index);
    if (column.role() == role) return;
    // A bound column is used by curves in its present role, so the user is asked first. On yes,
    // the connections are dealt with before the role changes; any other answer leaves both as they
    // were.
    if (!column.connections().empty()) {
        if (platform::ask("Reassociating this column will remove it from the PLOT windows. Continue?",
                          platform::PromptKind::yes_no, platform::PromptSeverity::question) != platform::PromptAnswer::yes)
            return;
        column.RemoveConnection(nullptr);
    }
    column.set_role(role);
    Changed(true);
}

void CDataView::ImportData(const glemmar::CImportData& record) {
    if (const std::string reason = trevik::ImportData(*table_, record); !reason.empty()) {
        platform::ask(reason, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // The widths are set before TableChanged, which hands them to the header. received_ comes last
    // and stays true until an edit or another change clears it. This path does not mark the
    // project as modified by itself.
    WidenColumnsForNumbers();
    TableChanged();
    received_ = true;
}

// Replaces the whole table by the imported one. The vectors of the result are indexed by column
// number from 1, like the table, so slot 0 is not read. The columns are filled before they are
// measured, and Changed(true) then shows them and marks the project.
void CDataView::ImportTable(const AsciiImportResult& result) {
    table_->DeleteAllColumns();
    table_->SetLastRow(result.last_row);
    for (int c = 1; c <= result.column_count; ++c) {
        DataColumn& column = table_->InsertColumn(c, result.roles[static_cast<std::size_t>(c)], kNewColumnWidth,
                                                  result.titles[static_cast<std::size_t>(c)]);
        column.cells() = result.cells[static_cast<std::size_t>(c)];
    }
    WidenColumnsForNumbers();
    Changed(true);
}

void CDataView::ExportAscii(const std::string& path) { ExportAsciiTable(*table_, path); }

void CDataView::ExportAsciiCommand() {
    // Repeats until the user gives a name with a title or cancels; a name without a title gets a
    // warning and the file dialog opens again.
    while (true) {
        const QString path = QFileDialog::getSaveFileName(workbench_.GetMainWindow(), QStringLiteral("Export"),
                                                          QStringLiteral("Untitled.dat"), QStringLiteral("ASCII Files (*)"));
        if (path.isEmpty()) return;
        std::string directory, file, title, extension;
        lorvex::GetPathAndName(path.toStdString(), directory, file);
        lorvex::GetTitleAndExtension(file, title, extension);
        if (title.empty()) {
            platform::ask("Wrong file name.", platform::PromptKind::ok, platform::PromptSeverity::warning);
            continue;
        }
        // Written beside the old file and renamed over it; the working
        // directory is left as it is.
        ExportAscii(path.toStdString());
        return;
    }
}

void CDataView::ImportAscii() {
    // The question comes first, but the table is untouched until the last step: saying no,
    // choosing no file, a missing file or a cancelled import dialog all leave it as it was.
    if (platform::ask("Attention! All data in the curent table will be lost. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes)
        return;
    const QString path = QFileDialog::getOpenFileName(workbench_.GetMainWindow(), QStringLiteral("Import"), QString(),
                                                      QStringLiteral("All Files (*)"));
    if (path.isEmpty()) return;
    if (!QFileInfo::exists(path)) {
        platform::ask("File not found.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    CImportTableDlg dialog(path.toStdString(), this);
    if (dialog.exec() == QDialog::Accepted) ImportTable(dialog.result());
}

// ---- commands ------------------------------------------------------------

void CDataView::RegisterCommands() {
    // Binds the command ids to the member functions. Keys, the cell menu and the explorer's menus
    // send these ids, so an action behaves the same wherever it was started. Update handlers
    // decide whether a command is enabled and checked at the moment.
    auto with_selection = [this](platform::ui::CommandUI& ui) { ui.Enable(HasSelection()); };
    OnCommand(ID_EDIT_COPY, [this] { CopyCells(); });
    OnUpdateCommand(ID_EDIT_COPY, with_selection);
    OnCommand(ID_EDIT_CUT, [this] { CutCells(); });
    OnUpdateCommand(ID_EDIT_CUT, with_selection);
    OnCommand(ID_CELL_DELETE, [this] { DeleteCells(); });
    OnUpdateCommand(ID_CELL_DELETE, with_selection);
    OnCommand(ID_EDIT_PASTE, [this] { PasteCells(); });
    OnUpdateCommand(ID_EDIT_PASTE, [this](platform::ui::CommandUI& ui) { ui.Enable(CanPaste()); });
    OnCommand(ID_EDIT_UNDO, [this] { UndoCells(); });
    OnUpdateCommand(ID_EDIT_UNDO, [this](platform::ui::CommandUI& ui) { ui.Enable(CanUndo()); });
    OnCommand(ID_CELL_PROPERTIES, [this] { ShowProperties(); });
    OnCommand(ID_ADD_COLUMNS_1, [this] { InsertColumns(1); });
    OnCommand(ID_ADD_COLUMNS_2, [this] { InsertColumns(2); });
    OnCommand(ID_ADD_COLUMNS_5, [this] { InsertColumns(5); });
    OnCommand(ID_ADD_COLUMNS_MORE, [this] {
        CMoreColumnsDlg dialog(this);
        // A typed 0 is stopped here, since InsertColumns would mark the project modified even
        // without adding anything. InsertRowsAtEnd makes that check itself.
        if (dialog.exec() == QDialog::Accepted && dialog.count() >= 1) InsertColumns(dialog.count());
    });
    OnCommand(ID_ADD_ROWS_1, [this] { InsertRowsAtEnd(1); });
    OnCommand(ID_ADD_ROWS_2, [this] { InsertRowsAtEnd(2); });
    OnCommand(ID_ADD_ROWS_5, [this] { InsertRowsAtEnd(5); });
    OnCommand(ID_ADD_ROWS_MORE, [this] {
        CMoreColumnsDlg dialog(this);
        if (dialog.exec() == QDialog::Accepted) InsertRowsAtEnd(dialog.count());
    });
    // Both arrays follow the order of the role numbers, so role r sits at r - 1. Reordering one of
    // them would give columns the wrong role.
    const int menu_roles[] = {ID_ROLE_ARGUMENT, ID_ROLE_FUNCTION, ID_ROLE_ERRORBAR, ID_ROLE_AUXILIARY};
    const int tree_roles[] = {ID_TREE_ROLE_ARGUMENT, ID_TREE_ROLE_FUNCTION, ID_TREE_ROLE_ERRORBAR, ID_TREE_ROLE_AUXILIARY};
    for (int role = 1; role <= 4; ++role) {
        OnCommand(menu_roles[role - 1], [this, role] {
            const TableSelection selection = Selection();
            // The menu acts on a single selected whole column and does nothing otherwise. Its tree
            // counterpart below acts on current_column_, which the explorer sets before it opens
            // its menu.
            if (selection.mode == kWholeColumns && selection.first_position() == selection.last_position())
                SetRole(table_->column_at(selection.first_position()), role);
        });
        OnUpdateCommand(menu_roles[role - 1], [this, role](platform::ui::CommandUI& ui) {
            const TableSelection selection = Selection();
            const bool one = selection.mode == kWholeColumns && selection.first_position() == selection.last_position();
            ui.Enable(one);
            // The role is read only when exactly one column is selected; with an empty selection
            // there is no position to look up.
            if (one) ui.SetCheck(table_->column(table_->column_at(selection.first_position())).role() == role ? 1 : 0);
        });
        OnCommand(tree_roles[role - 1], [this, role] { SetRole(current_column_, role); });
    }
    OnCommand(ID_SET_COLUMN_VALUES, [this] {
        // Names the column as "table::column", so column X of table Data becomes "Data::X".
        // Without a current column the form gets an empty target.
        const std::string target = current_column_ >= 1 && current_column_ <= table_->column_count()
                                       ? name_ + "::" + table_->column(current_column_).name()
                                       : std::string();
        workbench_.NewWindow(WindowKind::form, "", target, name_);
    });
    OnCommand(ID_COLUMN_PROPERTIES, [this] { ShowColumnInfo(); });
    OnCommand(ID_TABLE_PROPERTIES, [this] { ShowProperties(); });
    OnCommand(ID_RENAME_COLUMN, [this] {
        // This just opens the label for editing; the column takes its new name in OnTreeEvent,
        // code 4, from the text of the item.
        if (auto* explorer = workbench_.GetExplorer()) explorer->EditLabel(explorer->GetSelectedItem());
    });
    OnCommand(ID_RENAME_TABLE, [this] {
        if (auto* explorer = workbench_.GetExplorer()) explorer->EditLabel(item_);
    });
    OnCommand(ID_DELETE_COLUMN, [this] {
        if (current_column_ < 1 || current_column_ > table_->column_count()) return;
        DataColumn& column = table_->column(current_column_);
        // A column without connections is deleted without asking.
        if (!column.connections().empty() &&
            platform::ask("Column data maybe bounded to curves and surfaces. Continue?", platform::PromptKind::yes_no,
                          platform::PromptSeverity::question) != platform::PromptAnswer::yes)
            return;
        table_->DeleteColumn(current_column_);
        // After the deletion the old number would mean the next column, so it is reset; the
        // commands that use it check for 0.
        current_column_ = 0;
        Changed(true);
    });
    OnCommand(ID_DELETE_TABLE, [this] {
        // The frame deletes itself when closed, and this view with it, so nothing may follow that
        // relies on the view.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
    });
    OnCommand(ID_ACTIVATE_TABLE, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            // A minimised window is restored first, then brought to the front and made the active
            // one.
            frame->showNormal();
            frame->raise();
            if (frame->mdiArea() != nullptr) frame->mdiArea()->setActiveSubWindow(frame);
        }
    });
    OnCommand(ID_MINIMIZE_TABLE, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMinimized();
    });
    OnCommand(ID_EXPORT_ASCII, [this] { ExportAsciiCommand(); });
    OnCommand(ID_IMPORT_ASCII, [this] { ImportAscii(); });
    OnCommand(ID_CUSTOMIZE_DATA, [this] { workbench_.GetDataCustom().Customize(this); });

    // The standard keys of the cell commands.
    auto key = [this](QKeySequence::StandardKey standard, int id) {
        auto* action = new QAction(this);
        // Takes over every key the platform defines for the standard command, not just one.
        action->setShortcuts(standard);
        // The shortcut works only while the grid itself has the focus, so an open cell editor
        // keeps Copy, Paste and Undo for its own text.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, id] { Guarded("a table command", [this, id] { OnCmdMsg(id, nullptr); }); });
        addAction(action);
    };
    key(QKeySequence::Copy, ID_EDIT_COPY);
    key(QKeySequence::Cut, ID_EDIT_CUT);
    key(QKeySequence::Paste, ID_EDIT_PASTE);
    key(QKeySequence::Undo, ID_EDIT_UNDO);
    key(QKeySequence::Delete, ID_CELL_DELETE);
}

void CDataView::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    auto add = [&](const QString& text, int id, bool enabled) {
        // The enabled state is fixed when the menu is built; since the menu is modal and
        // short-lived, it is not updated while open.
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, id] { Guarded("a table command", [this, id] { OnCmdMsg(id, nullptr); }); });
    };
    const bool selected = HasSelection();
    add(QStringLiteral("&Undo"), ID_EDIT_UNDO, CanUndo());
    menu.addSeparator();
    add(QStringLiteral("Cu&t"), ID_EDIT_CUT, selected);
    add(QStringLiteral("&Copy"), ID_EDIT_COPY, selected);
    add(QStringLiteral("&Paste"), ID_EDIT_PASTE, CanPaste());
    add(QStringLiteral("&Delete"), ID_CELL_DELETE, selected);
    menu.addSeparator();
    add(QStringLiteral("P&roperties..."), ID_CELL_PROPERTIES, selected);
    // Runs until the menu closes, which is why it can live on the stack. The point is in screen
    // coordinates.
    menu.exec(at);
}

void CDataView::contextMenuEvent(QContextMenuEvent* event) {
    Guarded("the cell menu", [&] { ShowMenu(event->globalPos()); });
}

// ---- explorer ------------------------------------------------------------

HTREEITEM CDataView::ColumnAncestor(HTREEITEM item) const {
    // Climbs from the item until its parent is the table's own item, so anything nested below a
    // column leads to that column. An item outside this table ends the climb at the top and gives
    // null.
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    if (explorer == nullptr) return nullptr;
    while (item != nullptr && explorer->GetParentItem(item) != item_) item = explorer->GetParentItem(item);
    return item;
}

// Answers the explorer's events for this table's branch. The item is first resolved to a column; 0
// stands for the table's own item or one that belongs to no column. The codes handled return 1,
// except that the question about dragging may answer 0; an unknown code returns 0.
int CDataView::OnTreeEvent(int code, HTREEITEM item) {
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    // The table's own item must be left out, because climbing from it would pass its level and end
    // at the top.
    const HTREEITEM ancestor = item == item_ ? nullptr : ColumnAncestor(item);
    const int column_index = ancestor != nullptr ? FindColumnByItem(ancestor) : 0;
    switch (code) {
        case 5:  // may the item be dragged
            return column_index > 0 && table_->column(column_index).role() != kRoleAuxiliary ? 1 : 0;
        case 3:
            // A press selects the column and tells about it in the status
            // bar and the item's tip: a box here would stop every drag.
            if (column_index > 0) {
                current_column_ = column_index;
                TellColumnInfo(column_index);
            }
            return 1;
        case 4: {
            if (column_index > 0 && explorer != nullptr) {
                current_column_ = column_index;
                // Takes over the edited label as the column's name. Changed(true) then rebuilds
                // the header and the tips, which show that name.
                table_->column(column_index).set_name(explorer->GetItemText(ancestor).toStdString());
                Changed(true);
            }
            // Also runs when the item is not a column, so that the lists pick up a changed table
            // name.
            workbench_.RefreshColumnLists();
            return 1;
        }
        case 2: {
            QMenu menu(this);
            // With check left at -1 the entry is plain; 0 or 1 makes it checkable. The role
            // comparisons below pass their truth value as that number.
            auto add = [&](QMenu* into, const QString& text, int id, int check = -1) {
                QAction* action = into->addAction(text);
                if (check >= 0) {
                    action->setCheckable(true);
                    action->setChecked(check == 1);
                }
                connect(action, &QAction::triggered, this, [this, id] { Guarded("a table command", [this, id] { OnCmdMsg(id, nullptr); }); });
                return action;
            };
            if (column_index > 0) {
                // Set before the menu opens, because the column commands in it act on
                // current_column_ and not on the item clicked.
                current_column_ = column_index;
                const int role = table_->column(column_index).role();
                QMenu* roles = menu.addMenu(QStringLiteral("Set Column As"));
                add(roles, QStringLiteral("&Argument"), ID_TREE_ROLE_ARGUMENT, role == 1);
                add(roles, QStringLiteral("&Function value"), ID_TREE_ROLE_FUNCTION, role == 2);
                add(roles, QStringLiteral("&Error Bar"), ID_TREE_ROLE_ERRORBAR, role == 3);
                add(roles, QStringLiteral("Au&xilary"), ID_TREE_ROLE_AUXILIARY, role == 4);
                add(&menu, QStringLiteral("Set Column &Values..."), ID_SET_COLUMN_VALUES);
                menu.addSeparator();
                menu.addAction(QStringLiteral("&Select"))->setEnabled(false);
                add(&menu, QStringLiteral("&Rename"), ID_RENAME_COLUMN);
                add(&menu, QStringLiteral("&Delete"), ID_DELETE_COLUMN);
                menu.addSeparator();
                add(&menu, QStringLiteral("P&roperties..."), ID_COLUMN_PROPERTIES);
            } else {
                // The item is not a column, so the entries concern the table as a whole.
                QMenu* columns = menu.addMenu(QStringLiteral("&Add Column(s)"));
                add(columns, QStringLiteral("&1"), ID_ADD_COLUMNS_1);
                add(columns, QStringLiteral("&2"), ID_ADD_COLUMNS_2);
                add(columns, QStringLiteral("&5"), ID_ADD_COLUMNS_5);
                add(columns, QStringLiteral("&More..."), ID_ADD_COLUMNS_MORE);
                menu.addSeparator();
                add(&menu, QStringLiteral("A&ctivate"), ID_ACTIVATE_TABLE);
                add(&menu, QStringLiteral("&Minimize"), ID_MINIMIZE_TABLE);
                menu.addSeparator();
                menu.addAction(QStringLiteral("&Select"))->setEnabled(false);
                add(&menu, QStringLiteral("&Rename"), ID_RENAME_TABLE);
                add(&menu, QStringLiteral("&Delete"), ID_DELETE_TABLE);
                menu.addSeparator();
                menu.addAction(QStringLiteral("P&roperties..."))->setEnabled(false);
            }
            menu.exec(QCursor::pos());
            return 1;
        }
        default: return 0;
    }
}

// ---- frame ---------------------------------------------------------------

CDataFrm::CDataFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : MdiChild(workbench, "a table command") {
    setObjectName(QStringLiteral("DataFrame"));
    // Closing the window destroys it; the clean-up is therefore in the destructor and not in a
    // close handler.
    setAttribute(Qt::WA_DeleteOnClose);
    // The view gets the table's explorer item, under which it hangs the items of its columns.
    view_ = new CDataView(workbench, name, item, this);
    setWidget(view_);
    setWindowTitle(Q(name));
    resize(420, 300);
    TakeFieldHelp(this, 7324);
}

CDataFrm::~CDataFrm() {
    // The column items go with the view, before the table's item.
    delete view_;
    // Cleared before the workbench is called, so that command_view() returns null and not a
    // deleted view if it is asked meanwhile.
    view_ = nullptr;
    workbench_.RemoveDataTable(this);
}

platform::ui::CommandTarget* CDataFrm::command_view() const { return view_; }

// The geometry is handled by placement_, which works on this window; the view and its table are
// not part of it.
WindowPlacement CDataFrm::StorePlacement() const { return placement_.Store(*this); }

void CDataFrm::LoadPlacement(const WindowPlacement& placement) { placement_.Load(*this, placement); }

}  // namespace trevik
