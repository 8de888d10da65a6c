#pragma once
// A data table received from another workbench (the CImportData hand-over
// record): its counts are checked against the arrays it carries before any
// column of the receiving table is touched.

#include <string>

namespace glemmar {
class CImportData;
}

namespace trevik {

class DataTable;

// Why the record cannot be received (its LastRow or ColumnCount runs past
// ColumnKinds, ColumnTitles or Cells, or past the largest table); empty
// when it can.
std::string CheckImportedData(const glemmar::CImportData& record);

// Replaces every column of `table` by the record's columns: role from
// ColumnKinds (a function when absent), title from ColumnTitles, the cells
// of rows 0..LastRow from Cells.  A record CheckImportedData refuses leaves
// the table as it was; the reason is returned, empty when received.
std::string ImportData(DataTable& table, const glemmar::CImportData& record);

}  // namespace trevik
