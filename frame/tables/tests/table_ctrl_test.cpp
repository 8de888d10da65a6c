// CTableCtrl without a window: structure, geometry, in-cell edit keys and the
// table block of the project file.
#include "frame/table_ctrl.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// A table of `columns` generated columns whose cells read "c<index>r<row>".
struct FilledTable {
    // The buffer is declared before the table because the table is built with its address; members
    // are destroyed in reverse, so the buffer also outlives the table.
    CTableBuffer shared;
    CTableCtrl table{nullptr, nullptr, &shared};

    // Column c gets id 100 + c and width 40 + c, so three columns have ids 101 to 103 and widths
    // 41, 42 and 43. The empty title asks for a generated one, which uses up one title number per
    // column; tests that insert further columns depend on that.
    explicit FilledTable(int columns = 3) {
        table.InitializeTable();
        for (int c = 1; c <= columns; ++c) table.InsertColumn(c, 100 + c, 40 + c, "");
        for (int c = 1; c <= columns; ++c)
            for (int r = 0; r <= table.lastRow(); ++r)
                table.SetCellText(c, r, "c" + std::to_string(c) + "r" + std::to_string(r));
    }
};

// Gives the exact bytes that Store writes, so tests can compare whole tables or damage a block at
// a known offset.
std::vector<std::uint8_t> stored(CTableCtrl& table) {
    platform::Archive ar = platform::Archive::storing();
    table.Store(ar);
    return ar.bytes();
}

}  // namespace

TEST(TableCtrl, FreshTableHasElevenRowsAndStoresTwelveBytes) {
    CTableBuffer shared;
    CTableCtrl table(nullptr, nullptr, &shared);
    table.InitializeTable();
    EXPECT_EQ(table.columnCount(), 0);
    EXPECT_EQ(table.lastRow(), 10);
    // Three little-endian 32-bit values: 0 columns, last row 10, and the display order, which has
    // a single entry 0 for the row-number column even when there are no others.
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stored(table), expected);
}

TEST(TableCtrl, GeneratedTitlesCountOnAfterDeletion) {
    CTableBuffer shared;
    CTableCtrl table(nullptr, nullptr, &shared);
    table.InitializeTable();
    table.InsertColumn(1, -1, 50, "");
    table.InsertColumn(2, -1, 50, "");
    EXPECT_EQ(table.ColumnTitle(1), "Col 01");
    EXPECT_EQ(table.ColumnTitle(2), "Col 02");
    table.DeleteColumn(2);
    table.DeleteColumn(1);
    table.InsertColumn(1, -1, 50, "");
    // The title number is a running counter, not the column's position: with 01 and 02 used and
    // both columns deleted, the next title is still 03.
    EXPECT_EQ(table.ColumnTitle(1), "Col 03");
    // One column exists here, so position 5 would leave a gap; the call must throw instead of
    // filling it.
    EXPECT_THROW(table.InsertColumn(5, -1, 50, "x"), std::out_of_range);
}

TEST(TableCtrl, InsertedColumnShiftsLaterColumnsAndTheirCells) {
    FilledTable t;
    t.table.InsertColumn(2, 7, 30, "New");
    EXPECT_EQ(t.table.columnCount(), 4);
    EXPECT_EQ(t.table.ColumnTitle(2), "New");
    EXPECT_EQ(t.table.GetCellText(2, 0), "");
    EXPECT_EQ(t.table.GetCellText(3, 0), "c2r0");
    EXPECT_EQ(t.table.ColumnId(3), 102);
    // The new column is displayed where it was inserted, and the entries behind it are renumbered,
    // so the order stays a plain sequence with 0 in front.
    EXPECT_EQ(t.table.ColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
    // An index of -1 clears everything, the row-number column included. The count therefore drops
    // to -1, one below the 0 of a fresh table.
    t.table.DeleteColumn(-1);
    EXPECT_EQ(t.table.columnCount(), -1);
}

TEST(TableCtrl, EditorKeysWrapAroundTheTable) {
    struct Case {
        TableKey key;
        int column, row;            // editor before
        int toColumn, toRow;        // editor after
    };
    // Tab stays in its row and goes from the last column, 3, to column 1, not to the row-number
    // column 0. Enter and Down move one row down, Up one row up, and rows wrap between 10 and 0.
    // Left and Right leave the editor where it is.
    const Case cases[] = {
        {TableKey::tab, 2, 4, 3, 4},   {TableKey::tab, 3, 4, 1, 4},   {TableKey::enter, 2, 10, 2, 0},
        {TableKey::down, 2, 3, 2, 4},  {TableKey::up, 2, 0, 2, 10},   {TableKey::up, 2, 5, 2, 4},
        {TableKey::left, 2, 5, 2, 5},  {TableKey::right, 2, 5, 2, 5},
    };
    for (const Case& c : cases) {
        FilledTable t;
        const platform::CRect cell = t.table.GetCellRect(c.column, c.row);
        t.table.OnLButtonDown(cell.left + 1, cell.top + 1);
        ASSERT_TRUE(t.table.EditorOpen());
        t.table.SetEditorText("typed");
        t.table.OnEditorKey(c.key);
        SCOPED_TRACE(testing::Message() << "from " << c.column << "," << c.row);
        EXPECT_EQ(t.table.EditorColumn(), c.toColumn);
        EXPECT_EQ(t.table.EditorRow(), c.toRow);
        // The typed text is looked for in the old cell only when the editor has moved away, since
        // moving is what writes it. For Left and Right the editor is still open on that cell.
        if (c.toColumn != c.column || c.toRow != c.row) {
            EXPECT_EQ(t.table.GetCellText(c.column, c.row), "typed");
        }
    }
}

TEST(TableCtrl, ClickInAnotherCellWritesTheTypedText) {
    FilledTable t;
    const platform::CRect first = t.table.GetCellRect(1, 2);
    t.table.OnLButtonDown(first.left + 5, first.top + 5);
    EXPECT_EQ(t.table.EditorText(), "c1r2");
    t.table.SetEditorText("x = 2");
    const platform::CRect second = t.table.GetCellRect(3, 7);
    // The second press does two things in turn: it writes the open editor's text to cell 1,2 and
    // then opens the editor at 3,7.
    t.table.OnLButtonDown(second.left + 5, second.top + 5);
    EXPECT_EQ(t.table.GetCellText(1, 2), "x = 2");
    EXPECT_EQ(t.table.EditorColumn(), 3);
    EXPECT_EQ(t.table.EditorRow(), 7);
    // A press below every row opens nothing.
    t.table.OnLButtonDown(5, 5000);
    EXPECT_FALSE(t.table.EditorOpen());
}

TEST(TableCtrl, HitTestFollowsDisplayOrderAndClampsOutside) {
    FilledTable t;  // widths 41, 42, 43
    // With widths 43, 41 and 42 in display order, column 3 covers x from 0 to 43, column 1 from 43
    // to 84 and column 2 from 84 to 126. The rectangles expected below follow from these sums.
    t.table.OnHeaderMoved(3, 1);  // column 3 is now displayed first
    EXPECT_EQ(t.table.ColumnOrder(), (std::vector<int>{0, 3, 1, 2}));
    const int h = t.table.HeaderHeight();
    const int rh = t.table.RowHeight();
    int column = 0;
    int row = 0;
    platform::CRect rect;
    EXPECT_EQ(t.table.HitTestCell(43, h + 1, column, row, rect), 1);  // x = 43 is the right edge of column 3
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(rect, (platform::CRect{0, h, 43, h + rh}));
    // One pixel further than the hit at 43, so column 1 begins to count at 44.
    EXPECT_EQ(t.table.HitTestCell(44, h + rh + 1, column, row, rect), 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    // A miss returns 0 but still sets column and row to the nearest cell: left of the table that
    // is the first displayed column, 3, and not column 1. Far to the lower right it is the last
    // displayed column, 2, and row 10.
    EXPECT_EQ(t.table.HitTestCell(-5, 2, column, row, rect), 0);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(t.table.HitTestCell(9999, 9999, column, row, rect), 0);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(t.table.GetCellRect(2, 0), (platform::CRect{84, h, 126, h + rh}));
    // The row-number column has no width inside the grid, and a row past the last has no height,
    // so asking for either gives an empty rectangle.
    EXPECT_EQ(t.table.GetCellRect(0, 0).Width(), 0);
    EXPECT_EQ(t.table.GetCellRect(1, 11).Height(), 0);
}

TEST(TableCtrl, RowNumberColumnStaysFirstAndUnsized) {
    FilledTable t;
    // The requested order puts 0 second; the table must move it back to the front.
    t.table.SetColumnOrder({2, 0, 1, 3});
    EXPECT_EQ(t.table.ColumnOrder().front(), 0);
    t.table.OnHeaderResize(0, 80, true);
    EXPECT_EQ(t.table.ColumnWidth(0), 0);
    t.table.OnHeaderResize(2, 80, true);
    EXPECT_EQ(t.table.ColumnWidth(2), 80);
}

TEST(TableCtrl, DividerDoubleClickInsertsAGeneratedColumnAfterIt) {
    FilledTable t;
    t.table.OnHeaderDividerDoubleClick(1);
    EXPECT_EQ(t.table.columnCount(), 4);
    EXPECT_EQ(t.table.ColumnTitle(2), "Col 04");  // three generated titles came before
    EXPECT_EQ(t.table.ColumnId(2), -1);
    EXPECT_EQ(t.table.ColumnWidth(2), 50);
    EXPECT_EQ(t.table.GetCellText(3, 1), "c2r1");
}

TEST(TableCtrl, StoreAndLoadRestoreColumnsCellsAndOrder) {
    FilledTable source;
    // Row 11 is one past the last row, so this appends rows 11 and 12.
    source.table.InsertRows(11, 2);
    source.table.SetCellText(2, 12, "last");
    source.table.SetCellText(1, 0, std::string(300, 'a'));  // a long text takes the 16-bit prefix
    source.table.OnHeaderMoved(3, 1);
    source.table.OnHeaderResize(1, 77, true);
    const std::vector<std::uint8_t> bytes = stored(source.table);

    CTableBuffer shared;
    CTableCtrl target(nullptr, nullptr, &shared);
    target.InitializeTable();
    // The target starts with a column of its own, to show that Load replaces the old contents and
    // does not add to them.
    target.InsertColumn(1, 5, 50, "Old");
    platform::Archive in = platform::Archive::loading(bytes);
    target.Load(in);
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(target.columnCount(), 3);
    EXPECT_EQ(target.lastRow(), 12);
    EXPECT_EQ(target.ColumnOrder(), (std::vector<int>{0, 3, 1, 2}));
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(target.ColumnTitle(c), source.table.ColumnTitle(c));
        EXPECT_EQ(target.ColumnId(c), 100 + c);
        EXPECT_EQ(target.ColumnWidth(c), source.table.ColumnWidth(c));
        for (int r = 0; r <= 12; ++r) EXPECT_EQ(target.GetCellText(c, r), source.table.GetCellText(c, r));
    }
    EXPECT_EQ(target.ColumnWidth(1), 77);
    // Storing the loaded table again must give identical bytes, which also covers whatever the
    // single checks above do not compare.
    EXPECT_EQ(stored(target), bytes);
}

TEST(TableCtrl, DamagedBlockThrowsAndLeavesTheTableAsItWas) {
    FilledTable good;
    const std::vector<std::uint8_t> bytes = stored(good.table);
    // Returns a copy of the good block with one little-endian 32-bit value replaced. The column
    // count is at byte 0, the last row at 4 and the order from 8 on, so byte 12 is the order's
    // second entry.
    auto with_int = [&](std::size_t at, std::int32_t value) {
        std::vector<std::uint8_t> b = bytes;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
        return b;
    };
    const std::vector<std::vector<std::uint8_t>> damaged = {
        std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3),  // cut short
        with_int(0, -2),                                            // negative column count
        with_int(4, 50'000'000),                                    // absurd row count
        with_int(0, TABLE_MAX_COLUMNS + 1),                         // absurd column count
        with_int(12, 2),                                            // order {0, 2, 2, 3}
    };
    for (const auto& block : damaged) {
        // Two columns against the three of the block, so a load that failed halfway would show in
        // the column count or in the last cell.
        FilledTable target(2);
        platform::Archive in = platform::Archive::loading(block);
        EXPECT_THROW(target.table.Load(in), platform::ArchiveError);
        EXPECT_EQ(target.table.columnCount(), 2);
        EXPECT_EQ(target.table.GetCellText(2, 10), "c2r10");
    }
}

// Widths from a damaged block are taken at the nearest limit, so the sum of
// the widths fits an int whatever the file says.
TEST(TableCtrl, StoredWidthsAreKeptWithinLimits) {
    platform::Archive block = platform::Archive::storing();
    // The block is written by hand in Store's layout: column count, last row and the four order
    // entries, then title, width and id for each column, then the cell texts, here one row of
    // them.
    block << std::int32_t{3} << std::int32_t{0} << std::int32_t{0} << std::int32_t{1} << std::int32_t{2}
          << std::int32_t{3};
    block << "A" << std::int32_t{std::numeric_limits<std::int32_t>::max()} << std::int32_t{1};
    block << "B" << std::int32_t{std::numeric_limits<std::int32_t>::max()} << std::int32_t{2};
    block << "C" << std::int32_t{-5} << std::int32_t{3};
    block << "x" << "y" << "z";
    CTableBuffer shared;
    CTableCtrl table(nullptr, nullptr, &shared);
    platform::Archive in = platform::Archive::loading(block.bytes());
    table.Load(in);
    EXPECT_EQ(table.ColumnWidth(1), TABLE_MAX_COLUMN_WIDTH);
    EXPECT_EQ(table.ColumnWidth(2), TABLE_MAX_COLUMN_WIDTH);
    EXPECT_EQ(table.ColumnWidth(3), 0);
    // Columns 1 and 2 count with the limit and column 3 with 0, because its stored -5 was raised
    // to zero. Added up as stored, the first two alone would overflow an int.
    EXPECT_EQ(table.ContentWidth(), 2 * TABLE_MAX_COLUMN_WIDTH + table.RowHeaderWidth());
    EXPECT_EQ(table.GetCellText(2, 0), "y");

    // A resize by the user is held to the same limit as a stored width.
    table.OnHeaderResize(1, 1'000'000, true);
    EXPECT_EQ(table.ColumnWidth(1), TABLE_MAX_COLUMN_WIDTH);
}

// A block without columns holds nothing in its rows, however many it
// names: twelve bytes cannot make a table of a million empty rows.
TEST(TableCtrl, ABlockWithoutColumnsKeepsTheRowsOfANewTable) {
    struct Case {
        std::int32_t lastRow;
        int kept;
    };
    // The row count is capped at a new table's last row, 10, but smaller values are kept as
    // stored: 11 becomes 10, 4 stays 4, and -1 stays as a table without rows.
    for (const Case c : {Case{999'999, 10}, Case{11, 10}, Case{4, 4}, Case{-1, -1}}) {
        platform::Archive block = platform::Archive::storing();
        block << std::int32_t{0} << c.lastRow << std::int32_t{0};
        CTableBuffer shared;
        CTableCtrl table(nullptr, nullptr, &shared);
        platform::Archive in = platform::Archive::loading(block.bytes());
        table.Load(in);
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(table.lastRow(), c.kept) << c.lastRow;
    }
}
