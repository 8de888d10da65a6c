// The table block of the project file: ColumnCount, LastRow, the display
// order (ColumnCount + 1 entries), per column its title, width and id, then
// the cells column by column, each column from row 0 to LastRow.  Integers
// are 32-bit little-endian, texts archive strings.
#include "frame/table_ctrl.h"

#include <algorithm>
#include <numeric>

namespace {

// Rows of a table a project may hold; a block that claims more is damaged
// (an empty table of that many rows would exhaust memory before any cell is
// read).
constexpr std::int32_t max_table_rows = 1'000'000;
// The last row of a new table.
constexpr std::int32_t empty_table_last_row = 10;

struct StoredColumn {
    std::string title;
    std::int32_t width = 0;
    std::int32_t id = 0;
};

[[noreturn]] void bad_block(const platform::Archive& ar, const std::string& what) {
    throw platform::ArchiveError(ar.name() + ": table block: " + what);
}

}  // namespace

void CTableCtrl::Store(platform::Archive& ar) {
    ar << static_cast<std::int32_t>(ColumnCount);
    ar << static_cast<std::int32_t>(LastRow);
    for (int position = 0; position <= ColumnCount; ++position) ar << static_cast<std::int32_t>(order_[position]);
    for (int column = 1; column <= ColumnCount; ++column) {
        ar << titles_[column];
        ar << static_cast<std::int32_t>(widths_[column]);
        ar << static_cast<std::int32_t>(ids_[column]);
    }
    for (int column = 1; column <= ColumnCount; ++column)
        for (int row = 0; row <= LastRow; ++row) ar << GetCellText(column, row);
}

void CTableCtrl::Load(platform::Archive& ar) {
    // Read and check the whole block first, so that a damaged block leaves
    // the table as it was.
    const std::int32_t count = ar.read_int32();
    const std::int32_t lastRow = ar.read_int32();
    if (count < 0 || count > TABLE_MAX_COLUMNS)
        bad_block(ar, "column count " + std::to_string(count) + " is outside 0.." + std::to_string(TABLE_MAX_COLUMNS));
    if (lastRow < -1 || lastRow >= max_table_rows)
        bad_block(ar, "last row " + std::to_string(lastRow) + " is outside -1.." + std::to_string(max_table_rows - 1));
    // Rows without columns hold nothing, and cost nothing in the file: a few
    // bytes could ask for a million of them, each with its row button.
    // Such a block keeps the rows a new table has.
    const std::int32_t rows_kept = count == 0 ? std::min<std::int32_t>(lastRow, empty_table_last_row) : lastRow;
    std::vector<int> order;
    for (std::int32_t position = 0; position <= count; ++position) order.push_back(ar.read_int32());
    std::vector<int> expected(order.size());
    std::iota(expected.begin(), expected.end(), 0);
    if (!std::is_permutation(order.begin(), order.end(), expected.begin()))
        bad_block(ar, "the column order is not an order of the columns 0.." + std::to_string(count));
    std::vector<StoredColumn> columns;
    for (std::int32_t column = 1; column <= count; ++column) {
        StoredColumn stored;
        stored.title = ar.read_string();
        // A width beyond the limits is taken at the nearest limit (InsertColumn).
        stored.width = ar.read_int32();
        stored.id = ar.read_int32();
        columns.push_back(std::move(stored));
    }
    std::vector<std::vector<std::string>> cells;
    for (std::int32_t column = 1; column <= count; ++column) {
        std::vector<std::string> texts;
        for (std::int32_t row = 0; row <= lastRow; ++row) texts.push_back(ar.read_string());
        cells.push_back(std::move(texts));
    }

    if (!initialised_) InitializeTable();
    EndCellEdit();
    ClearSelection();
    for (int column = ColumnCount; column >= 1; --column) DeleteColumn(column);
    DeleteRows(0, LastRow + 1);
    InsertRows(0, rows_kept + 1);
    for (std::int32_t column = 1; column <= count; ++column) {
        const StoredColumn& stored = columns[column - 1];
        InsertColumn(column, stored.id, stored.width, stored.title);
    }
    // A derived table may refuse columns (a locked column set); place only
    // what the table took.
    for (int column = 1; column <= std::min<int>(count, ColumnCount); ++column)
        for (int row = 0; row <= lastRow; ++row) SetCellText(column, row, cells[column - 1][row]);
    if (static_cast<int>(order.size()) == ColumnCount + 1) SetColumnOrder(order);
    RecalcLayout();
}
