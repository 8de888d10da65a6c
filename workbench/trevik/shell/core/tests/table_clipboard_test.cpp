// Blocks of cells, whole columns and whole rows through the cell clipboard,
// by display position, and the one-step undo of a deletion.
#include <gtest/gtest.h>

#include "trevik/data_table.h"
#include "trevik/table_clipboard.h"

namespace trevik {
namespace {

// A table of `columns` function columns whose cell (c, r) holds "c.r".
std::unique_ptr<DataTable> Numbered(int columns, int last_row) {
    auto table = std::make_unique<DataTable>(ColumnNaming::by_role, last_row);
    for (int c = 1; c <= columns; ++c) {
        DataColumn& column = table->AppendColumn(kRoleFunction);
        // The text names the column and row where a cell began, so later checks can tell where it
        // came from.
        for (int r = 0; r <= last_row; ++r) column.set_cell(r, std::to_string(c) + "." + std::to_string(r));
    }
    return table;
}

// p0 and p1 are display positions counted from 1, r0 and r1 are rows counted from 0, and both
// corners belong to the block.
TableSelection Block(int mode, int p0, int r0, int p1, int r1) { return {mode, p0, r0, p1, r1}; }

TEST(TableClipboard, ABlockPastedNearTheCornerExtendsTheTable) {
    auto source = Numbered(3, 3);
    TableClipboard shared;
    CopyCells(*source, Block(kCellBlock, 2, 1, 3, 3), shared);  // 2 x 3
    ASSERT_EQ(shared.cells.size(), 6u);
    EXPECT_EQ(shared.cells.front().text, "2.1");  // column by column
    EXPECT_EQ(shared.cells[1].text, "2.2");
    EXPECT_EQ(shared.cells.back().text, "3.3");

    auto target = Numbered(2, 4);
    EXPECT_TRUE(CanPaste(shared, kNoSelection, true));
    // The block lands on positions 2 to 3 and rows 3 to 5. The target has two columns and ends at
    // row 4, so it gains one column and one row.
    PasteCells(*target, shared, {2, 3});
    ASSERT_EQ(target->column_count(), 3);
    EXPECT_EQ(target->column(3).role(), kRoleFunction);  // appended with role -1
    EXPECT_EQ(target->last_row(), 5);
    EXPECT_EQ(target->column(2).cell(3), "2.1");
    EXPECT_EQ(target->column(3).cell(5), "3.3");
    // Cells of the new row outside the block are empty.
    EXPECT_EQ(target->column(1).cell(5), "");
}

TEST(TableClipboard, WholeColumnsGoInFrontOfTheSelectedColumn) {
    auto source = Numbered(4, 5);
    source->column(2).set_width(80);
    TableClipboard shared;
    const TableSelection two_columns = Block(kWholeColumns, 2, 0, 3, 5);
    // Cutting fills the clipboard and then takes the columns out of the source.
    CutCells(*source, two_columns, shared);
    EXPECT_EQ(source->column_count(), 2);
    // block_x counts the two columns, but block_y is 5 for the six rows 0 to 5.
    EXPECT_EQ(shared.block_x, 2);
    EXPECT_EQ(shared.block_y, 5);

    auto target = Numbered(2, 2);  // shorter: extended to the source's rows
    // Whole columns cannot go onto a selected block of cells, but they can go onto selected
    // columns.
    EXPECT_FALSE(CanPaste(shared, kCellBlock, true));
    EXPECT_TRUE(CanPaste(shared, kWholeColumns, true));
    PasteCells(*target, shared, {2, 0});
    ASSERT_EQ(target->column_count(), 4);
    EXPECT_EQ(target->last_row(), 5);
    // column_at turns a display position into a column index. A pasted column brings its name and
    // width along with its cells.
    EXPECT_EQ(target->column(target->column_at(2)).name(), "F 02");
    EXPECT_EQ(target->column(target->column_at(2)).width(), 80);
    EXPECT_EQ(target->column(target->column_at(3)).cell(5), "3.5");
    EXPECT_EQ(target->column(target->column_at(4)).cell(0), "2.0");  // was at position 2
}

TEST(TableClipboard, DeletingRowsAndUndoingRestoresTheTableOnce) {
    auto table = Numbered(3, 6);
    TableClipboard undo;
    DeleteCells(*table, Block(kWholeRows, 1, 3, 3, 4), undo);
    EXPECT_EQ(table->last_row(), 4);
    // Rows 3 and 4 are gone, so the old row 5 has moved up to row 3.
    EXPECT_EQ(table->column(1).cell(3), "1.5");
    ASSERT_TRUE(CanUndo(undo, *table));
    UndoCells(*table, undo);
    ASSERT_EQ(table->last_row(), 6);
    for (int c = 1; c <= 3; ++c)
        for (int r = 0; r <= 6; ++r) EXPECT_EQ(table->column(c).cell(r), std::to_string(c) + "." + std::to_string(r));
    // Undoing uses up the stored deletion, so it cannot be applied twice.
    EXPECT_FALSE(CanUndo(undo, *table));

    // A change of shape after the deletion refuses the undo.
    DeleteCells(*table, Block(kCellBlock, 1, 0, 2, 1), undo);
    // Deleting a block of cells empties them and leaves the table's rows and columns as they were.
    EXPECT_EQ(table->column(1).cell(0), "");
    EXPECT_TRUE(CanUndo(undo, *table));
    // The extra row moves the cells away from where the undo would put them back, so UndoCells
    // declines with -1.
    table->InsertRows(0, 1);
    EXPECT_FALSE(CanUndo(undo, *table));
    EXPECT_EQ(UndoCells(*table, undo), -1);
}

TEST(TableClipboard, DeletedColumnsComeBackWhereTheyWere) {
    auto table = Numbered(4, 2);
    TableClipboard undo;
    DeleteCells(*table, Block(kWholeColumns, 2, 0, 3, 2), undo);
    ASSERT_EQ(table->column_count(), 2);
    UndoCells(*table, undo);
    ASSERT_EQ(table->column_count(), 4);
    // Checked by display position, so the columns must be shown in their old places as well as
    // hold their old cells.
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(table->column(table->column_at(p)).cell(1), std::to_string(p) + ".1");
}

TEST(TableClipboard, CopyAndPasteFollowTheDisplayOrder) {
    auto table = Numbered(3, 1);
    table->move_column(3, 1);  // shows 3, 1, 2
    TableClipboard shared;
    // Positions 1 and 2 show columns 3 and 1, so the block holds "3.0" and "1.0" in that order.
    CopyCells(*table, Block(kCellBlock, 1, 0, 2, 0), shared);
    EXPECT_EQ(shared.cells[0].text, "3.0");
    EXPECT_EQ(shared.cells[1].text, "1.0");
    PasteCells(*table, shared, {2, 1});  // positions 2, 3: columns 1 and 2
    EXPECT_EQ(table->column(1).cell(1), "3.0");
    EXPECT_EQ(table->column(2).cell(1), "1.0");
    // Tabs separate cells and a newline ends each row. In row 1 position 1 keeps its own "3.1",
    // and the other two cells hold the pasted text.
    EXPECT_EQ(SelectionText(*table, Block(kCellBlock, 1, 0, 3, 1)), "3.0\t1.0\t2.0\n3.1\t3.0\t1.0\n");
}

TEST(TableClipboard, TextOfTheSystemClipboardPastesAsABlock) {
    // The carriage return is dropped, the final newline starts no third row, and the short second
    // line is filled up with an empty cell.
    const TableClipboard block = BlockFromText("1\t2\r\n3\n");
    ASSERT_EQ(block.mode, kCellBlock);
    // One column and one row, so the paste must extend the table both ways.
    auto table = Numbered(1, 0);
    PasteCells(*table, block, {1, 0});
    EXPECT_EQ(table->column_count(), 2);
    EXPECT_EQ(table->column(1).cells(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(table->column(2).cells(), (std::vector<std::string>{"2", ""}));

    // 10^5 rows at once.
    std::string rows;
    for (int r = 0; r < 100000; ++r) rows += std::to_string(r) + "\t" + std::to_string(2 * r) + "\n";
    auto big = Numbered(1, 10);
    PasteCells(*big, BlockFromText(rows), {1, 0});
    EXPECT_EQ(big->last_row(), 99999);
    // Row 99999 holds 2 * 99999 = 199998 in its second column.
    EXPECT_EQ(big->column(2).cell(99999), "199998");
}

}  // namespace
}  // namespace trevik
