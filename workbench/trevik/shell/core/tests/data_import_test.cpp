// A data table received from another workbench: the counts of the record
// are checked against its arrays before the table is touched.
#include <gtest/gtest.h>

#include <memory>

#include "glemmar/import_objects.h"
#include "trevik/data_import.h"
#include "trevik/data_table.h"

namespace trevik {
namespace {

// Two columns (k, E) over rows 0..2, cell (row, c) = "row.c".
void TwoColumns(glemmar::CImportData& r) {
    r.AllocateImportData(2, 2);
    r.Name = "Bands";
    for (int c = 1; c <= 2; ++c) {
        r.ColumnKinds->SetVal(c, c == 1 ? kRoleArgument : kRoleFunction);
        r.ColumnTitles->SetVal(c, c == 1 ? "k" : "E");
        for (int row = 0; row <= 2; ++row) r.Cells->SetVal(row, c, std::to_string(row) + "." + std::to_string(c));
    }
}

TEST(DataImport, AReceivedTableReplacesTheColumnsWithTheRecords) {
    DataTable table;
    table.AppendColumn(kRoleArgument);
    glemmar::CImportData r;
    TwoColumns(r);
    EXPECT_EQ(ImportData(table, r), "");
    ASSERT_EQ(table.column_count(), 2);
    EXPECT_EQ(table.row_count(), 3);
    EXPECT_EQ(table.column(1).name(), "k");
    EXPECT_EQ(table.column(2).role(), kRoleFunction);
    EXPECT_EQ(table.column(2).cell(2), "2.2");
}

// Counts the record carries that run past its arrays (the receipt used to
// throw out of range after the table's columns were already deleted).
TEST(DataImport, ARecordWhoseCountsRunPastItsArraysIsRefusedAndTheTableKept) {
    struct Case {
        int last_row, column_count;
        std::string reason;
    };
    const Case cases[] = {
        {2, 3, "The data record Bands's ColumnCount is 3, more than its ColumnKinds hold."},
        {3, 2, "The data record Bands's LastRow 3 and ColumnCount 2 run past its Cells."},
        {2, 200000, "The data record Bands's ColumnCount 200000 is more than a table holds (100000)."},
        {2147483647, 2, "The data record Bands's LastRow 2147483647 is more than a table holds (100000000 rows)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        glemmar::CImportData r;
        TwoColumns(r);
        r.LastRow = c.last_row;
        r.ColumnCount = c.column_count;
        EXPECT_EQ(CheckImportedData(r), c.reason);
        DataTable table;
        table.AppendColumn(kRoleArgument).set_cell(0, "kept");
        EXPECT_EQ(ImportData(table, r), c.reason);
        ASSERT_EQ(table.column_count(), 1);
        EXPECT_EQ(table.row_count(), 11);
        EXPECT_EQ(table.column(1).cell(0), "kept");
    }
    glemmar::CImportData r;
    TwoColumns(r);
    r.ColumnTitles = std::make_unique<glemmar::CCharArr>(0, 1);
    EXPECT_EQ(CheckImportedData(r), "The data record Bands's ColumnCount is 2, more than its ColumnTitles hold.");
}

}  // namespace
}  // namespace trevik
