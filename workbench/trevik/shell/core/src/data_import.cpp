/*
 * Replaces a table's content with an imported data record. CheckImportedData compares the record's
 * counts with the table limits and with the bounds of its arrays, and ImportData clears and
 * rebuilds the table once that check returns an empty reason, so a refused record leaves the table
 * as it was. Both report a refusal as text; an empty string means success.
 */
#include "trevik/data_import.h"

#include "glemmar/import_objects.h"
#include "trevik/data_table.h"

namespace trevik {

std::string CheckImportedData(const glemmar::CImportData& record) {
    const std::string what = "The data record " + record.Name + "'s ";
    if (record.ColumnCount > kMaxTableColumns)
        return what + "ColumnCount " + std::to_string(record.ColumnCount) + " is more than a table holds (" +
               std::to_string(kMaxTableColumns) + ").";
    // LastRow is an index from 0, so it must stay below the row limit, while ColumnCount may equal
    // its own limit.
    if (record.LastRow >= kMaxTableRows)
        return what + "LastRow " + std::to_string(record.LastRow) + " is more than a table holds (" +
               std::to_string(kMaxTableRows) + " rows).";
    if (record.ColumnCount <= 0) return {};
    const auto past = [&](const char* array) {
        return what + "ColumnCount is " + std::to_string(record.ColumnCount) + ", more than its " + array + " hold.";
    };
    if (record.ColumnKinds && !glemmar::Covers(*record.ColumnKinds, {record.ColumnCount})) return past("ColumnKinds");
    if (record.ColumnTitles && !glemmar::Covers(*record.ColumnTitles, {record.ColumnCount})) return past("ColumnTitles");
    if (record.Cells && record.LastRow >= 0) {
        const auto& cells = *record.Cells;
        // Rows run from 0 in the first dimension, columns from 1 in the second: LastRow 9 with
        // ColumnCount 3 needs 0 to 9 by 1 to 3.
        if (cells.GetDimensions() != 2 || cells.GetLowerBound(1) > 0 || cells.GetUpperBound(1) < record.LastRow ||
            cells.GetLowerBound(2) > 1 || cells.GetUpperBound(2) < record.ColumnCount)
            return what + "LastRow " + std::to_string(record.LastRow) + " and ColumnCount " +
                   std::to_string(record.ColumnCount) + " run past its Cells.";
    }
    return {};
}

std::string ImportData(DataTable& table, const glemmar::CImportData& record) {
    if (std::string reason = CheckImportedData(record); !reason.empty()) return reason;
    table.DeleteAllColumns();
    // Must come before the columns are inserted: InsertColumn sizes a new column by the table's
    // last row, and set_cell throws beyond it.
    table.SetLastRow(record.LastRow);
    for (int c = 1; c <= record.ColumnCount; ++c) {
        const int role = record.ColumnKinds ? record.ColumnKinds->GetVal(c) : kRoleFunction;
        const std::string title = record.ColumnTitles ? record.ColumnTitles->GetVal(c) : std::string();
        DataColumn& column = table.InsertColumn(c, role, kNewColumnWidth, title);
        if (record.Cells)
            for (int row = 0; row <= record.LastRow; ++row) column.set_cell(row, record.Cells->GetVal(row, c));
    }
    return {};
}

}  // namespace trevik
