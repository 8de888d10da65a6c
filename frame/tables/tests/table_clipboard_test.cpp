// Selection, copy, cut, paste, delete and undo of CTableCtrl, driven without
// a window.
#include "frame/table_ctrl.h"
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text carries the cell's starting column and row, so a test can tell where a cell came from
// after an insert, delete or paste: "c2r5" found at column 2, row 3 shows that row 5 moved up by
// two.
std::string cell_name(int c, int r) { return "c" + std::to_string(c) + "r" + std::to_string(r); }

// A table filled with known values, plus mouse helpers. Columns count from 1 and rows from 0;
// after InitializeTable the tests rely on lastRow() being 10, so a column has 11 cells, the number
// behind counts such as 22. Column c gets id 100 + c, width 40 + c and title "T" + c, which lets a
// test recognise a column after it moved.
struct Fixture {
    // Declared before the table, which is handed its address: members are built in this order and
    // destroyed in reverse, so the buffer outlives the table.
    CTableBuffer shared;
    CTableCtrl table{nullptr, nullptr, &shared};

    explicit Fixture(int columns = 4) {
        table.InitializeTable();
        for (int c = 1; c <= columns; ++c) table.InsertColumn(c, 100 + c, 40 + c, "T" + std::to_string(c));
        for (int c = 1; c <= columns; ++c)
            for (int r = 0; r <= table.lastRow(); ++r) table.SetCellText(c, r, cell_name(c, r));
    }
    // Leaves the button down so that drag_to can follow; without a drag, an editor stays open on
    // the cell. The offset of 2 puts the point inside the cell instead of on its corner.
    void click(int column, int row) {
        const platform::CRect cell = table.GetCellRect(column, row);
        table.OnLButtonDown(cell.left + 2, cell.top + 2);
    }
    void drag_to(int column, int row) {
        const platform::CRect cell = table.GetCellRect(column, row);
        table.OnDragMouse(cell.left + 2, cell.top + 2);
    }
    // The first corner becomes the anchor, so the drag may run in either direction. The release at
    // the end matters because the mouse stays captured until then.
    void select_block(int c1, int r1, int c2, int r2) {
        click(c1, r1);
        drag_to(c2, r2);
        table.OnLButtonUp();
    }
    std::vector<std::string> column_texts(int column) const {
        std::vector<std::string> texts;
        for (int r = 0; r <= table.lastRow(); ++r) texts.push_back(table.GetCellText(column, r));
        return texts;
    }
};

}  // namespace

TEST(TableSelection, DragFromAnOpenEditorSelectsTheRectangleWithTheEditorCellAsAnchor) {
    Fixture f;
    f.click(3, 4);
    f.table.SetEditorText("edited");
    f.drag_to(2, 6);
    EXPECT_FALSE(f.table.EditorOpen());
    EXPECT_TRUE(f.table.MouseCaptured());
    // Nothing stored the typed text before the drag, so the drag itself has to commit it while
    // closing the editor.
    EXPECT_EQ(f.table.GetCellText(3, 4), "edited");
    EXPECT_EQ(f.table.SelectionMode(), TABLE_SELECT_CELLS);
    // Columns 2 to 3 by rows 4 to 6 give 2 * 3 = 6 cells. The anchor in slot 0 is not counted, so
    // the cells sit in slots 1 to 6 and the last index equals the count.
    ASSERT_EQ(f.table.SelectedCount(), 6);
    EXPECT_EQ(f.table.SelectedCell(0), (platform::CPoint{3, 4}));  // anchor
    EXPECT_EQ(f.table.SelectedCell(1), (platform::CPoint{2, 4}));  // top-left
    EXPECT_EQ(f.table.SelectedCell(6), (platform::CPoint{3, 6}));  // bottom-right
    f.table.OnLButtonUp();
    EXPECT_FALSE(f.table.MouseCaptured());
}

TEST(TableSelection, ShiftHeaderClicksSelectTheColumnsBetweenInDisplayOrder) {
    Fixture f;
    f.table.OnHeaderMoved(4, 1);  // display: 4 1 2 3
    f.table.OnHeaderClick(1);
    f.table.OnKeyDown(TableKey::shift);
    f.table.OnHeaderClick(2);
    // The range is measured again from the first click on column 1. Column 4 is displayed directly
    // left of it, so the range is 4 and 1, and column 2 drops out. Going by column numbers would
    // select 1 to 4, which is 44 cells instead of 22.
    f.table.OnHeaderClick(4);
    f.table.OnKeyUp(TableKey::shift);
    EXPECT_EQ(f.table.SelectionMode(), TABLE_SELECT_COLUMNS);
    EXPECT_EQ(f.table.SelectedCount(), 2 * 11);
    EXPECT_EQ(f.table.SelectedCell(1), (platform::CPoint{4, 0}));
    EXPECT_EQ(f.table.SelectedCell(22), (platform::CPoint{1, 10}));
    // Without Shift a header click starts again.
    f.table.OnHeaderClick(3);
    EXPECT_EQ(f.table.SelectedCount(), 11);
}

TEST(TableClipboard, ColumnsPasteBeforeTheSelectedColumnWithTitlesIdsAndWidths) {
    Fixture f;
    f.table.OnHeaderClick(1);
    f.table.OnKeyDown(TableKey::shift);
    f.table.OnHeaderClick(2);
    f.table.OnKeyUp(TableKey::shift);
    f.table.CopyCells();
    EXPECT_EQ(f.shared.mode, TABLE_SELECT_COLUMNS);
    EXPECT_EQ(f.shared.cells[0], (platform::CPoint{2, 10}));

    f.table.OnHeaderClick(4);
    EXPECT_TRUE(f.table.IsCommandEnabled(ID_EDIT_PASTE));
    f.table.PasteCells();
    // Two columns go in at position 4, so T1 and T2 land at 4 and 5 and the old column 4 moves to
    // 6 with its texts. The id is copied too: column 4 now has 101, the same as column 1.
    ASSERT_EQ(f.table.columnCount(), 6);
    EXPECT_EQ(f.table.ColumnTitle(4), "T1");
    EXPECT_EQ(f.table.ColumnTitle(5), "T2");
    EXPECT_EQ(f.table.ColumnTitle(6), "T4");
    EXPECT_EQ(f.table.ColumnId(4), 101);
    EXPECT_EQ(f.table.ColumnWidth(5), 42);
    EXPECT_EQ(f.column_texts(4), f.column_texts(1));
    EXPECT_EQ(f.column_texts(5), f.column_texts(2));
    EXPECT_EQ(f.table.GetCellText(6, 3), cell_name(4, 3));
    EXPECT_EQ(f.table.SelectedCount(), 0);
    // The buffer keeps its content for another paste.
    EXPECT_EQ(f.shared.count, 22);
}

TEST(TableClipboard, CellBlockPastedAtTheEditorGrowsTheTable) {
    Fixture f;
    f.select_block(1, 0, 2, 1);
    f.table.CopyCells();
    EXPECT_EQ(f.shared.mode, TABLE_SELECT_CELLS);
    f.click(4, 10);  // editor on the last column and last row
    EXPECT_TRUE(f.table.IsCommandEnabled(ID_EDIT_PASTE));
    f.table.OnCommand(ID_EDIT_PASTE);  // goes to the open editor, which pastes cells
    EXPECT_FALSE(f.table.EditorOpen());
    // The 2 x 2 block starts at column 4, row 10 and so needs column 5 and row 11, neither of
    // which exists yet. A cell block brings no titles along, hence the generated title of column 5
    // rather than "T2".
    EXPECT_EQ(f.table.columnCount(), 5);
    EXPECT_EQ(f.table.lastRow(), 11);
    EXPECT_EQ(f.table.GetCellText(4, 10), "c1r0");
    EXPECT_EQ(f.table.GetCellText(4, 11), "c1r1");
    EXPECT_EQ(f.table.GetCellText(5, 10), "c2r0");
    EXPECT_EQ(f.table.GetCellText(5, 11), "c2r1");
    EXPECT_EQ(f.table.ColumnTitle(5), "Col 01");
}

TEST(TableClipboard, EditorCopyEmptiesTheCellBufferSoPasteIsPlainText) {
    Fixture f;
    f.select_block(1, 0, 1, 1);
    f.table.CopyCells();
    f.click(3, 3);
    f.table.OnCommand(ID_EDIT_COPY);
    EXPECT_FALSE(f.shared.HoldsCells());
    f.table.OnCommand(ID_EDIT_PASTE);
    // The open editor tells the two kinds of paste apart: pasting cells would have closed it and
    // put "c1r0" here.
    EXPECT_TRUE(f.table.EditorOpen());
    EXPECT_EQ(f.table.GetCellText(3, 3), "c3r3");
    EXPECT_EQ(f.table.columnCount(), 4);
}

TEST(TableClipboard, DeletedRowsComeBackByUndoOnce) {
    Fixture f;
    f.table.SelectRow(3);
    f.table.OnKeyDown(TableKey::shift);
    f.table.SelectRow(4);
    f.table.OnKeyUp(TableKey::shift);
    // Two rows of four columns. Removing them takes lastRow() from 10 to 8 and brings old row 5 up
    // to row 3.
    ASSERT_EQ(f.table.SelectedCount(), 8);
    f.table.OnKeyDown(TableKey::del);
    EXPECT_EQ(f.table.lastRow(), 8);
    EXPECT_EQ(f.table.GetCellText(2, 3), cell_name(2, 5));
    EXPECT_TRUE(f.table.IsCommandEnabled(ID_EDIT_UNDO));
    f.table.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(f.table.lastRow(), 10);
    for (int c = 1; c <= 4; ++c)
        for (int r = 0; r <= 10; ++r) EXPECT_EQ(f.table.GetCellText(c, r), cell_name(c, r));
    // The undo used up the snapshot, so neither the command nor the cell menu offers a second one.
    EXPECT_FALSE(f.table.IsCommandEnabled(ID_EDIT_UNDO));
    EXPECT_FALSE(f.table.IsCellMenuEntryEnabled(ID_EDIT_UNDO));
}

TEST(TableClipboard, UndoAfterAShapeChangeIsDisabledAndDoesNothing) {
    Fixture f;
    f.select_block(2, 2, 3, 3);
    f.table.DeleteCells();
    EXPECT_EQ(f.table.GetCellText(2, 2), "");
    f.table.InsertColumn(5, -1, 50, "");
    // The command asks for a snapshot that fits the present columns, and the table now has five
    // instead of four. The cell menu entry stays enabled as long as the snapshot is there.
    EXPECT_FALSE(f.table.IsCommandEnabled(ID_EDIT_UNDO));
    EXPECT_TRUE(f.table.IsCellMenuEntryEnabled(ID_EDIT_UNDO));
    f.table.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(f.table.GetCellText(2, 2), "");
    // Back in shape, the kept snapshot still restores the cells.
    f.table.DeleteColumn(5);
    // Works because the refused undo above left the snapshot in place instead of consuming it.
    f.table.UndoCells();
    EXPECT_EQ(f.table.GetCellText(2, 2), "c2r2");
    EXPECT_EQ(f.table.GetCellText(3, 3), "c3r3");
}

TEST(TableClipboard, CutIsNotUndoneOnlyTheLastDeleteIs) {
    Fixture f;
    f.select_block(4, 0, 4, 1);
    f.table.DeleteCells();  // the snapshot: two cells of column 4
    f.table.OnHeaderClick(2);
    f.table.OnKeyDown(TableKey::shift);
    f.table.OnHeaderClick(3);
    f.table.OnKeyDown(TableKey::del);  // Shift+Delete: cut
    f.table.OnKeyUp(TableKey::shift);
    // Columns 2 and 3 are gone and T4 has moved to position 2. The cut filled the shared buffer
    // but left the undo snapshot as the earlier delete made it.
    EXPECT_EQ(f.table.columnCount(), 2);
    EXPECT_EQ(f.table.ColumnTitle(2), "T4");
    EXPECT_EQ(f.shared.mode, TABLE_SELECT_COLUMNS);
    // The snapshot was taken with four columns: it no longer fits.
    EXPECT_FALSE(f.table.IsCommandEnabled(ID_EDIT_UNDO));

    // Deleting whole columns and undoing puts them back at their place.
    f.table.OnHeaderClick(2);
    f.table.DeleteCells();
    EXPECT_EQ(f.table.columnCount(), 1);
    f.table.UndoCells();
    ASSERT_EQ(f.table.columnCount(), 2);
    EXPECT_EQ(f.table.ColumnTitle(2), "T4");
    EXPECT_EQ(f.table.ColumnId(2), 104);
    // This undo goes back to the state just before the column was deleted, when rows 0 and 1 were
    // already blank; row 7 still had its text.
    EXPECT_EQ(f.table.GetCellText(2, 1), "");  // cleared by the first delete
    EXPECT_EQ(f.table.GetCellText(2, 7), "c4r7");
}

TEST(TableClipboard, RowsPasteBeforeTheSelectedRow) {
    Fixture f;
    f.table.SelectRow(1);
    f.table.CopyCells();
    EXPECT_EQ(f.shared.cells[0], (platform::CPoint{4, 1}));
    f.table.SelectRow(5);
    f.table.PasteCells();
    // The copy of row 1 goes in at row 5 and pushes the old row 5 to 6.
    EXPECT_EQ(f.table.lastRow(), 11);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(f.table.GetCellText(c, 5), cell_name(c, 1));
        EXPECT_EQ(f.table.GetCellText(c, 6), cell_name(c, 5));
    }
}

TEST(TableClipboard, WholeColumnOrRowPasteWithoutTargetIsRefusedWithAMessage) {
    for (const bool columns : {true, false}) {
        Fixture f;
        if (columns)
            f.table.OnHeaderClick(1);
        else
            f.table.SelectRow(1);
        f.table.CopyCells();
        f.table.ClearSelection();
        // Has to be in place before the paste, which asks through it, and is declared before the
        // scope so that it is destroyed after it.
        platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
        platform::ScopedPrompt scope(prompt);
        EXPECT_FALSE(f.table.IsCommandEnabled(ID_EDIT_PASTE));
        f.table.OnKeyDown(TableKey::shift);
        f.table.OnKeyDown(TableKey::insert);  // Shift+Insert bypasses the enable rule
        // Asserted rather than expected, since the next line reads the first request.
        ASSERT_EQ(prompt.requests().size(), 1u);
        EXPECT_EQ(prompt.requests()[0].severity, platform::PromptSeverity::warning);
        EXPECT_EQ(f.table.columnCount(), 4);
        EXPECT_EQ(f.table.lastRow(), 10);
        EXPECT_EQ(f.table.GetCellText(1, 1), "c1r1");
    }
}

TEST(TableClipboard, NothingSelectedOrNothingBufferedChangesNothing) {
    Fixture f;
    f.table.CutCells();
    f.table.DeleteCells();
    f.table.PasteCells();  // empty buffer
    EXPECT_FALSE(f.shared.HoldsCells());
    // A delete without a selection must not take a snapshot either.
    EXPECT_FALSE(f.table.UndoBuffer()->HoldsCells());
    // A cell copy without an open editor places nothing.
    f.select_block(1, 1, 1, 2);
    f.table.CopyCells();
    ASSERT_EQ(f.shared.mode, TABLE_SELECT_CELLS);
    f.table.ClearSelection();
    f.table.PasteCells();
    EXPECT_EQ(f.table.columnCount(), 4);
    for (int r = 0; r <= 10; ++r) EXPECT_EQ(f.table.GetCellText(1, r), cell_name(1, r));
}

TEST(TableClipboard, EnableRulesOfPaste) {
    struct Case {
        const char* what;
        int copyMode;      // how the buffer was filled
        int targetMode;    // what is selected or open when asking
        bool enabled;
    };
    // A target of 0 means an open editor, so it must differ from the TABLE_SELECT_ values;
    // otherwise two of the target steps below would run for one case.
    const Case cases[] = {
        {"cells into an editor", TABLE_SELECT_CELLS, 0, true},
        // At the selection's first cell.
        {"cells onto a selection", TABLE_SELECT_CELLS, TABLE_SELECT_CELLS, true},
        {"cells onto rows", TABLE_SELECT_CELLS, TABLE_SELECT_ROWS, true},
        {"columns onto columns", TABLE_SELECT_COLUMNS, TABLE_SELECT_COLUMNS, true},
        {"columns onto rows", TABLE_SELECT_COLUMNS, TABLE_SELECT_ROWS, false},
        {"rows onto rows", TABLE_SELECT_ROWS, TABLE_SELECT_ROWS, true},
        {"rows into an editor", TABLE_SELECT_ROWS, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.copyMode == TABLE_SELECT_CELLS) f.select_block(1, 1, 2, 2);
        if (c.copyMode == TABLE_SELECT_COLUMNS) f.table.OnHeaderClick(1);
        if (c.copyMode == TABLE_SELECT_ROWS) f.table.SelectRow(1);
        f.table.CopyCells();
        // Drops the selection the copy was made from, so that the answer depends on the target
        // alone.
        f.table.ClearSelection();
        if (c.targetMode == 0) f.click(3, 3);
        if (c.targetMode == TABLE_SELECT_CELLS) f.select_block(3, 3, 3, 4);
        if (c.targetMode == TABLE_SELECT_COLUMNS) f.table.OnHeaderClick(3);
        if (c.targetMode == TABLE_SELECT_ROWS) f.table.SelectRow(3);
        EXPECT_EQ(f.table.IsCellMenuEntryEnabled(ID_EDIT_PASTE), c.enabled) << c.what;
        // An open editor takes the paste command whatever the buffer holds.
        if (c.targetMode == 0) {
            EXPECT_TRUE(f.table.IsCommandEnabled(ID_EDIT_PASTE)) << c.what;
        } else {
            EXPECT_EQ(f.table.IsCommandEnabled(ID_EDIT_PASTE), c.enabled) << c.what;
        }
    }
}

// A paste of cells is the one-step undo's: undo writes back what the block
// covered and takes away the rows and columns it added; a later delete
// becomes the undo's instead.
TEST(TableClipboard, UndoTakesBackAPasteOfCells) {
    Fixture f(2);
    const std::vector<std::string> first = f.column_texts(1), second = f.column_texts(2);
    const int last_row = f.table.lastRow();
    // A block of 3 x 3 from row 9: one column and one row more than there are.
    ASSERT_TRUE(CTableCtrl::CellsFromText("a\tb\tc\nd\te\tf\ng\th\ti\n", f.shared));
    f.click(1, 9);
    f.table.OnCommand(ID_EDIT_PASTE);
    // Three rows from row 9 reach row 11, one past the last, and three columns from column 1 reach
    // column 3. The newline that ends the text adds no fourth row.
    EXPECT_EQ(f.table.lastRow(), last_row + 1);
    EXPECT_EQ(f.table.columnCount(), 3);
    EXPECT_EQ(f.table.GetCellText(3, 11), "i");
    EXPECT_TRUE(f.table.IsCommandEnabled(ID_EDIT_UNDO));
    f.table.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(f.table.lastRow(), last_row);
    EXPECT_EQ(f.table.columnCount(), 2);
    EXPECT_EQ(f.column_texts(1), first);
    EXPECT_EQ(f.column_texts(2), second);
    EXPECT_FALSE(f.table.IsCommandEnabled(ID_EDIT_UNDO));

    // Over a selected row: at its first cell.
    f.table.SelectRow(4);
    // The shared buffer still holds the block, so it needs no refill. Starting at column 1, row 4,
    // it puts "h", second in its third row, at column 2, row 6.
    f.table.OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(f.table.GetCellText(1, 4), "a");
    EXPECT_EQ(f.table.GetCellText(2, 6), "h");
    f.select_block(1, 0, 1, 0);
    // Replaces the paste's snapshot with one taken after the paste, so the undo brings back the
    // deleted cell and leaves "a" standing.
    f.table.OnCommand(ID_TABLE_DELETE);
    f.table.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(f.table.GetCellText(1, 0), first[0]);
    EXPECT_EQ(f.table.GetCellText(1, 4), "a") << "the delete's undo, not the paste's";
}

TEST(TableClipboard, PropertiesCommandCountsTheSelectedCells) {
    Fixture f;
    f.select_block(1, 1, 2, 3);
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    f.table.OnCommand(ID_TABLE_PROPERTIES);
    // Two columns by three rows. Comparing the whole list also checks that exactly one message was
    // shown.
    ASSERT_EQ(prompt.texts(), std::vector<std::string>{"6 cells selected."});
}
