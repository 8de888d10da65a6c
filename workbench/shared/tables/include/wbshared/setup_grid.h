#pragma once
// The suite's table control as the grid of a workbench's set-up table: a fixed set of
// titled columns over a model that holds the cells.  The grid keeps the
// table control's own editing (in-cell edit, selection of cells, columns and
// rows, cut, copy, paste through the system clipboard, delete and one-step
// undo, row buttons); after each user change has run to its end the grid
// hands the whole change to its view at once, with the row each grid row
// showed before, so that a model can keep per-row state (an item's editor)
// with its row when rows move up or down.

#include "frame/table_ctrl.h"
#include "frame/table_view.h"

#include <functional>
#include <string>
#include <vector>

namespace wbshared {

// One finished user change of a grid.
struct GridChange {
    // Per grid row: the row it was before the change, -1 for a new row, or
    // -2-k for the k-th row of the last undoable row delete, brought back
    // by undo.
    std::vector<int> origin;
    // The rows (numbered as before the change) that a delete of whole rows
    // removed and undo can bring back; empty for other changes.
    std::vector<int> undoable;
};

class SetupGrid : public CTableCtrl {
public:
    SetupGrid(CTableView* view, CTableBuffer* buffer);

    // The table, its row buttons and the fixed columns, each of that width.
    void InitializeColumns(const std::vector<std::string>& titles, int width);
    // New titles for the columns (same count): the columns are rebuilt with
    // their widths; the cells are left to the caller's next ShowRows.
    void RetitleColumns(const std::vector<std::string>& titles);
    std::vector<std::string> Titles() const;

    // Shows rows of cells (columns 1..N of each row) as they are: the grid
    // gets exactly that many rows; nothing is reported as a change.
    void ShowRows(const std::vector<std::vector<std::string>>& rows);
    // Cells 1..ColumnCount of every row.
    std::vector<std::vector<std::string>> Rows() const;

    void SetChangedHandler(std::function<void(const GridChange&)> handler) { changed_ = std::move(handler); }
    // With a handler, the cell menu's "P&roperties..." on whole selected
    // rows opens the first row's properties instead of the count of cells.
    void SetRowPropertiesHandler(std::function<void(int row)> handler) { rowProperties_ = std::move(handler); }
    // Called with the row before a row button selects it.
    void SetRowSelectedHandler(std::function<void(int row)> handler) { rowSelected_ = std::move(handler); }

    // CTableCtrl
    void Load(platform::Archive& ar) override;
    int InsertColumn(int index, int id, int width, std::string title) override;
    int DeleteColumn(int index) override;
    void InsertRows(int first, int count) override;
    void DeleteRows(int first, int count) override;
    void EndCellEdit() override;
    void CutCells() override;
    void PasteCells() override;
    void DeleteCells() override;
    void UndoCells() override;
    void ShowContextMenu() override;
    void ShowSelectionInfo() override;
    void SelectRow(int row) override;

private:
    // A user change runs between Begin and End; operations nest (a paste
    // inserts rows), and the outermost End reports the change.
    void Begin();
    void End();

    std::function<void(const GridChange&)> changed_;
    std::function<void(int)> rowProperties_;
    std::function<void(int)> rowSelected_;
    bool columnsReady_ = false;
    bool showing_ = false;
    bool recordUndoable_ = false;
    int depth_ = 0;
    GridChange change_;
};

// A view hosting one set-up grid; the derived views tie it to their model.
class SetupGridView : public CTableView {
public:
    // first_row_number: what the button of row 0 shows.
    SetupGridView(const std::vector<std::string>& titles, int column_width, int first_row_number,
                  QWidget* parent = nullptr);
    ~SetupGridView() override;

    SetupGrid& grid() { return grid_; }
    const SetupGrid& grid() const { return grid_; }

protected:
    CTableBuffer buffer_;
    SetupGrid grid_;
};

}  // namespace wbshared
