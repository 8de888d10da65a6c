#pragma once
// A data table's window: the frame (an MDI child that asks before it
// closes) and the spreadsheet view over the table's columns.  The view is a
// QTableView over a model of the table: no widget per cell, and cells are
// painted straight from the column texts.  The display order is the
// header's visual order; the table's order array is its logical map.

#include <QAbstractTableModel>
#include <QMdiSubWindow>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "fenwic/handles.h"
#include "mdi_child.h"
#include "platform/ui/command_router.h"
#include "trevik/data_table.h"
#include "trevik/project_block.h"
#include "trevik/table_clipboard.h"

namespace glemmar {
class CImportData;
}

namespace trevik {

class CTrevikFrame;
class CDataView;
struct AsciiImportResult;

using fenwic::HTREEITEM;

// Commands of the spreadsheet and of the data-table menus.
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_CELL_DELETE = 35001;
inline constexpr int ID_CELL_PROPERTIES = 35002;
inline constexpr int ID_ADD_COLUMNS_1 = 37185, ID_ADD_COLUMNS_2 = 37186, ID_ADD_COLUMNS_5 = 37187, ID_ADD_COLUMNS_MORE = 37188;
inline constexpr int ID_ADD_ROWS_1 = 37246, ID_ADD_ROWS_2 = 37247, ID_ADD_ROWS_5 = 37248, ID_ADD_ROWS_MORE = 37249;
inline constexpr int ID_ROLE_ARGUMENT = 37234, ID_ROLE_FUNCTION = 37235, ID_ROLE_ERRORBAR = 37236, ID_ROLE_AUXILIARY = 37237;
inline constexpr int ID_TREE_ROLE_ARGUMENT = 37174, ID_TREE_ROLE_FUNCTION = 37175, ID_TREE_ROLE_ERRORBAR = 37227,
                     ID_TREE_ROLE_AUXILIARY = 37232;
inline constexpr int ID_SET_COLUMN_VALUES = 37268;
inline constexpr int ID_RENAME_COLUMN = 37171, ID_DELETE_COLUMN = 37172, ID_COLUMN_PROPERTIES = 37176;
inline constexpr int ID_RENAME_TABLE = 37189, ID_DELETE_TABLE = 37190, ID_ACTIVATE_TABLE = 37259, ID_MINIMIZE_TABLE = 37288;
inline constexpr int ID_TABLE_PROPERTIES = 37253;
inline constexpr int ID_EXPORT_ASCII = 38202;
inline constexpr int ID_IMPORT_ASCII = 37352;
inline constexpr int ID_CUSTOMIZE_DATA = 38197;

// The table as a Qt model: rows 0..R, logical column k for column index k+1.
class DataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataTableModel(CDataView& view);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Reset();
    void CellsChanged(int first_row, int last_row, int first_column, int last_column);

private:
    CDataView& view_;
};

// Paints a cell from its text without going through the model, and moves
// the editor with Tab (next column index), Enter and Down (next row), Up.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellDelegate(CDataView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool eventFilter(QObject* editor, QEvent* event) override;
    // Where a cell's text is drawn inside its rectangle, and what is drawn
    // there of the text.
    static QRect TextRoom(const QRect& cell) { return cell.adjusted(6, 0, -2, 0); }
    static QString ShownText(const QString& text, const QFontMetrics& metrics, const QRect& cell);

private:
    CDataView& view_;
    mutable QString text_;  // reused for every cell painted
};

class CDataView : public QTableView, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CDataView(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, QWidget* parent);
    ~CDataView() override;

    DataTable& table() { return *table_; }
    const DataTable& table() const { return *table_; }
    CTrevikFrame& workbench() { return workbench_; }
    const std::string& name() const { return name_; }
    void set_name(const std::string& name);
    HTREEITEM tree_item() const { return item_; }
    DataTableModel& model_of() { return *model_; }

    // The new table of a window: nCols columns (X and functions), nRows.
    void CreateTable();
    // Takes a table read from a project (replacing the present one).
    void AdoptTable(std::unique_ptr<DataTable> table);
    // Rebuilds the table from a hand-over record or an ASCII import.
    void ImportData(const glemmar::CImportData& record);
    void ImportTable(const AsciiImportResult& result);
    // Whether the table was made by a hand-over record and not edited since.
    bool received() const { return received_; }

    // After any change of the table's columns or rows: model, header
    // order and widths, explorer items.
    void TableChanged();
    // The selection in the table's terms (display positions, rows, mode).
    TableSelection Selection() const;
    void SelectBlock(int mode, int first_position, int first_row, int last_position, int last_row);
    void ClearSelection();

    // Cell edits (the editor's text written into its cell).
    void EndCellEdit(int column_index, int row, const std::string& text);
    void EditCell(int column_index, int row);
    void OnEditorKey(int key, int column_index, int row);

    // The cell commands.
    void CopyCells();
    void CutCells();
    void PasteCells();
    void DeleteCells();
    void UndoCells();
    bool CanPaste() const;
    bool CanUndo() const;
    bool HasSelection() const { return !Selection().empty(); }
    void ShowProperties();
    void InsertColumns(int count);
    void InsertRowsAtEnd(int count);
    void SetRole(int column_index, int role);
    void ExportAscii(const std::string& path);
    void ImportAscii();
    void ExportAsciiCommand();

    int current_column() const { return current_column_; }
    void set_current_column(int index) { current_column_ = index; }
    void ShowColumnInfo();
    // What a column is and how many curves use it; empty for no column.
    std::string ColumnInfo(int column_index) const;
    // That text in the status bar and as the column item's tip.
    void TellColumnInfo(int column_index);
    HTREEITEM ColumnItem(const DataColumn* column) const;
    int FindColumnByItem(HTREEITEM item) const;

    // Explorer events on items under the table's item.
    int OnTreeEvent(int code, HTREEITEM item);

    // Colours of the selection modes.
    QColor SelectionColour() const;
    // The text the cell shows at its present width.
    QString ShownCellText(int column_index, int row) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void SyncHeader();
    // Widens the columns of a table that arrived (a hand-over, an import)
    // so that their numbers show their digits.
    void WidenColumnsForNumbers();
    // The same for one column's cells from `first` to before `last`.
    void WidenColumnForNumbers(int column_index, std::size_t first, std::size_t last);
    void SyncTree();
    void OnSectionMoved();
    void OnSectionResized(int logical, int old_size, int new_size);
    void Changed(bool structure);
    void RegisterCommands();
    void ShowMenu(const QPoint& at);
    HTREEITEM ColumnAncestor(HTREEITEM item) const;

    CTrevikFrame& workbench_;
    std::string name_;
    HTREEITEM item_;
    std::unique_ptr<DataTable> table_;
    std::unique_ptr<DataTableModel> model_;
    CellDelegate* delegate_;
    TableClipboard undo_;
    std::vector<std::pair<DataColumn*, HTREEITEM>> column_items_;
    int mode_ = kCellBlock;  // how the last selection was begun
    int current_column_ = 0;
    bool syncing_ = false;
    bool received_ = false;
};

class CDataFrm : public MdiChild {
    Q_OBJECT
public:
    CDataFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);
    ~CDataFrm() override;

    CDataView* view() const { return view_; }
    // The frame placement record (44 bytes).
    WindowPlacement StorePlacement() const;
    void LoadPlacement(const WindowPlacement& placement);

protected:
    platform::ui::CommandTarget* command_view() const override;

private:
    CDataView* view_;
};

}  // namespace trevik
