// Data tables without a window: default names, rows and columns, the
// display order, and the table record.
#include <gtest/gtest.h>

#include "platform/archive.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_table.h"

namespace trevik {
namespace {

// Lists names by column index, from 1, whatever order the columns are shown in.
std::vector<std::string> Names(const DataTable& table) {
    std::vector<std::string> names;
    for (int c = 1; c <= table.column_count(); ++c) names.push_back(table.column(c).name());
    return names;
}

TEST(DataTable, DefaultNamesFollowTheRolesAndAreNeverReused) {
    DataTable table;  // a data view's table
    table.AppendColumn(kRoleArgument);
    table.AppendColumn(kRoleFunction);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"X", "F 01"}));
    // A table made without a row argument starts with rows 0 to 10.
    EXPECT_EQ(table.row_count(), 11);
    for (int k = 0; k < 5; ++k) table.AppendColumn(-1);  // commands add role -1
    EXPECT_EQ(Names(table), (std::vector<std::string>{"X", "F 01", "F 02", "F 03", "F 04", "F 05", "F 06"}));
    EXPECT_EQ(table.column(3).role(), kRoleFunction);
    // Six columns are left, yet the next name is F 07: the number comes from a running counter,
    // not from the number of columns.
    table.DeleteColumn(4);  // F 03
    table.AppendColumn(kRoleFunction);
    EXPECT_EQ(table.column(table.column_count()).name(), "F 07");
    // The counter is shared by the numbered roles, so the error bar takes 08 and the auxiliary
    // column 09. The X column used no number, which is why the second column was F 01.
    table.AppendColumn(kRoleErrorBar);
    table.AppendColumn(kRoleAuxiliary);
    EXPECT_EQ(table.column(table.column_count() - 1).name(), "E 08");
    EXPECT_EQ(table.column(table.column_count()).name(), "U 09");

    DataTable plain(ColumnNaming::plain);
    plain.AppendColumn(0);
    plain.AppendColumn(0);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"Col 01", "Col 02"}));
}

TEST(DataTable, RowsMoveAndTheRowNumberColumnStaysFirst) {
    DataTable table(ColumnNaming::by_role, 2);
    DataColumn& x = table.AppendColumn(kRoleArgument);
    for (int row = 0; row <= 2; ++row) x.set_cell(row, std::to_string(row));
    // Two empty rows go in ahead of row 1.
    table.InsertRows(1, 2);
    EXPECT_EQ(x.cells(), (std::vector<std::string>{"0", "", "", "1", "2"}));
    // The second argument is a count, not a last row: rows 0 and 1 go, and the second empty row
    // becomes row 0.
    table.DeleteRows(0, 2);
    EXPECT_EQ(x.cells(), (std::vector<std::string>{"", "1", "2"}));

    table.AppendColumn(kRoleFunction);
    table.AppendColumn(kRoleFunction);
    // Dragging a header onto display position 0 lands right after the
    // row-number column.
    EXPECT_TRUE(table.set_order({3, 0, 1, 2}));
    EXPECT_EQ(table.order(), (std::vector<int>{0, 3, 1, 2}));
    // Column 1 appears twice and 3 is missing, so the order is refused and the one above stays in
    // force.
    EXPECT_FALSE(table.set_order({0, 1, 1, 2}));
    // A column inserted at index 2 is shown at display position 2; the
    // others keep their relative order.
    table.InsertColumn(2, kRoleFunction, kNewColumnWidth, "new");
    // The old order 0, 3, 1, 2 first becomes 0, 4, 1, 3, as indices from 2 up make room, and then
    // 2 goes in at position 2.
    EXPECT_EQ(table.order(), (std::vector<int>{0, 4, 2, 1, 3}));
    // Entry 1 is taken out of 0, 4, 2, 1, 3 and each higher index drops by one, giving 0, 3, 1, 2.
    table.DeleteColumn(1);
    EXPECT_EQ(table.order(), (std::vector<int>{0, 3, 1, 2}));
}

TEST(DataTable, TheRecordRoundTripsByteForByte) {
    DataTable table(ColumnNaming::by_role, 3);
    table.AppendColumn(kRoleArgument).set_cell(0, "1.0");
    DataColumn& f = table.AppendColumn(kRoleFunction);
    f.set_cell(2, "2, 3 \xce\xb1");
    f.set_note("a note");
    f.set_width(77);
    table.AppendColumn(kRoleErrorBar);
    // Makes the display order differ from the index order, so that a lost order would show after
    // loading.
    table.move_column(3, 1);
    platform::Archive first = platform::Archive::storing();
    table.Store(first);
    platform::Archive in = platform::Archive::loading(first.bytes());
    auto loaded = DataTable::Load(in, "table");
    // Load must use up exactly what Store wrote, or whatever follows the table in an archive would
    // be misread.
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(Names(*loaded), Names(table));
    EXPECT_EQ(loaded->order(), table.order());
    EXPECT_EQ(loaded->column(2).width(), 77);
    EXPECT_EQ(loaded->column(2).note(), "a note");
    platform::Archive second = platform::Archive::storing();
    loaded->Store(second);
    EXPECT_EQ(second.bytes(), first.bytes());
}

TEST(CellNumbers, CellsHoldSeveralNumbersAndMarkWhatIsMissing) {
    // The result is the index of the last number, so three numbers give 2 and a blank cell gives
    // -1.
    EXPECT_EQ(LastValueIndex("1, 2 3"), 2);
    EXPECT_EQ(LastValueIndex("   "), -1);
    const std::vector<std::string> cells = {"1", "2 3", "", "4, word", "1,,2"};
    const DataShape shape = GetDataShape(cells);
    // The widest cells have two places, so the last index is 1. All cells share this width, and
    // shorter ones are filled up with kNoValue.
    EXPECT_EQ(shape.last_value, 1);
    EXPECT_EQ(shape.last_row, 4);
    ColumnNumbers numbers;
    EXPECT_FALSE(GetNumbers(cells, shape, numbers));
    EXPECT_EQ(numbers.at(0, 0), 1.0);
    EXPECT_EQ(numbers.at(0, 1), kNoValue);
    EXPECT_EQ(numbers.at(1, 1), 3.0);
    EXPECT_EQ(numbers.at(2, 0), kNoValue);
    // A word is no value, not 0.
    EXPECT_EQ(numbers.at(3, 0), 4.0);
    EXPECT_EQ(numbers.at(3, 1), kNoValue);
    // Two commas in a row separate once, so 2 is the second value of the cell, not the third.
    EXPECT_EQ(numbers.at(4, 1), 2.0);
    EXPECT_TRUE(CellHoldsNumbers("1,,2"));
    EXPECT_FALSE(CellHoldsNumbers("abc"));
    EXPECT_EQ(NumberText(1.0), "1.0");
    EXPECT_EQ(NumberText(0.25), "0.25");
}

}  // namespace
}  // namespace trevik
