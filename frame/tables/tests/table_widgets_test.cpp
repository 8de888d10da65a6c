// The table widgets offscreen: row buttons, the in-cell editor and the view's
// scroll range follow the table.
#include "frame/table_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QScrollBar>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The table is declared before its view, so the view (and its widgets) go
// first, as in the windows that own both.
struct Shown {
    CTableBuffer shared;
    CTableCtrl table{&view, &view, &shared};
    CTableView view;

    Shown() {
        view.resize(400, 300);
        table.setFirstRowNumber(1);
        view.CreateTableWindow(&table);
        table.InitializeTable();
        for (int c = 1; c <= 3; ++c) table.InsertColumn(c, c, 60, "");
        view.show();
    }
    QPoint cell_point(int column, int row) const {
        const platform::CRect r = table.GetCellRect(column, row);
        return {r.left + 5, r.top + 5};
    }
};

}  // namespace

TEST(TableWidgets, RowButtonsAreNumberedAndInsertRowsFromTheirBands) {
    Shown s;
    ASSERT_EQ(s.view.RowButtons().size(), 11u);
    EXPECT_EQ(s.view.RowButtons()[0]->text(), "1");
    EXPECT_EQ(s.view.RowButtons()[10]->text(), "11");

    CButtonWnd* row4 = s.view.RowButtons()[4];
    const int h = row4->height();
    EXPECT_EQ(CButtonWnd::BandAt(h - 1, h), 1);
    EXPECT_EQ(CButtonWnd::BandAt(0, h), -1);
    EXPECT_EQ(CButtonWnd::BandAt(h / 2, h), 0);
    s.table.SetCellText(1, 5, "below");
    QTest::mouseDClick(row4, Qt::LeftButton, {}, QPoint(10, h - 1));
    EXPECT_EQ(s.table.lastRow(), 11);
    EXPECT_EQ(s.table.GetCellText(1, 5), "");
    EXPECT_EQ(s.table.GetCellText(1, 6), "below");
    ASSERT_EQ(s.view.RowButtons().size(), 12u);
    EXPECT_EQ(s.view.RowButtons()[11]->text(), "12");

    // A press in the middle of a row button selects the row.
    QTest::mousePress(s.view.RowButtons()[2], Qt::LeftButton, {}, QPoint(10, h / 2));
    EXPECT_EQ(s.table.SelectionMode(), TABLE_SELECT_ROWS);
    EXPECT_EQ(s.table.SelectedCount(), 3);
    EXPECT_EQ(s.table.SelectedCell(1), (platform::CPoint{1, 2}));
}

TEST(TableWidgets, TypedTextReachesTheCellWhenAnotherCellIsClicked) {
    Shown s;
    QTest::mouseClick(s.view.Grid(), Qt::LeftButton, {}, s.cell_point(2, 1));
    ASSERT_NE(s.view.Grid()->Editor(), nullptr);
    QTest::keyClicks(s.view.Grid()->Editor(), "1.5e3");
    QTest::mouseClick(s.view.Grid(), Qt::LeftButton, {}, s.cell_point(3, 4));
    EXPECT_EQ(s.table.GetCellText(2, 1), "1.5e3");
    EXPECT_EQ(s.table.EditorColumn(), 3);
    // Tab from the last column goes to column 1 of the row.
    QTest::keyClick(s.view.Grid()->Editor(), Qt::Key_Tab);
    EXPECT_EQ(s.table.EditorColumn(), 1);
    EXPECT_EQ(s.table.EditorRow(), 4);
}

TEST(TableWidgets, TabThroughTheWindowMovesTheEditorAndKeepsTheFocus) {
    // Keys typed by the user arrive through the window at the focus widget;
    // Tab must open the next cell's editor there, with the focus in it, so
    // that typing goes on in the next cell.
    Shown s;
    s.view.activateWindow();
    QApplication::setActiveWindow(&s.view);
    QTest::mouseClick(s.view.Grid(), Qt::LeftButton, {}, s.cell_point(1, 2));
    ASSERT_NE(s.view.Grid()->Editor(), nullptr);
    QWindow* window = s.view.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    for (const char c : std::string("Foo")) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(s.table.GetCellText(1, 2), "Foo");
    ASSERT_TRUE(s.table.EditorOpen());
    EXPECT_EQ(s.table.EditorColumn(), 2);
    ASSERT_NE(s.view.Grid()->Editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), s.view.Grid()->Editor());
    QTest::keyClick(window, '2');
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(s.table.GetCellText(2, 2), "2");
}

TEST(TableWidgets, ScrollRangeFollowsColumnWidths) {
    Shown s;
    const int before = s.view.Canvas()->width();
    EXPECT_EQ(before, 50 + 180 + 30);
    s.table.OnHeaderResize(3, 260, true);
    EXPECT_EQ(s.view.Canvas()->width(), 50 + 380 + 130);
    EXPECT_EQ(s.view.Grid()->width(), 50 + 380 + 2000);
}

// A view that outlives its table lets go of it: its widgets go with the
// table, and nothing calls into the freed table afterwards.
TEST(TableWidgets, AViewOutlivingItsTableDropsItsWidgets) {
    CTableBuffer shared;
    CTableView view;
    auto table = std::make_unique<CTableCtrl>(&view, &view, &shared);
    view.resize(300, 200);
    view.CreateTableWindow(table.get());
    table->InitializeTable();
    table->InsertColumn(1, 1, 60, "");
    view.show();
    const platform::CRect cell = table->GetCellRect(1, 0);
    table->OnLButtonDown(cell.left + 2, cell.top + 2);  // an open editor too
    ASSERT_TRUE(table->EditorOpen());
    ASSERT_NE(view.Grid(), nullptr);

    table.reset();
    EXPECT_EQ(view.Grid(), nullptr);
    EXPECT_EQ(view.CornerButton(), nullptr);
    EXPECT_TRUE(view.RowButtons().empty());
    view.resize(320, 220);
    QApplication::processEvents();
    view.DestroyTableWindow();  // and once more, harmlessly
}

// Escape while a cell is edited drops the typed text and leaves the window
// around the table open; the next key works on the table as before.
TEST(TableWidgets, EscapeCancelsTheEditAndKeepsTheWindow) {
    QDialog dialog;
    CTableBuffer shared;
    CTableCtrl table(nullptr, &dialog, &shared);
    CTableView view(&dialog);
    view.resize(300, 200);
    view.CreateTableWindow(&table);
    table.InitializeTable();
    table.InsertColumn(1, 1, 60, "");
    table.SetCellText(1, 2, "kept");
    dialog.show();
    QApplication::processEvents();

    const platform::CRect cell = table.GetCellRect(1, 2);
    QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, QPoint(cell.left + 5, cell.top + 5));
    ASSERT_TRUE(table.EditorOpen());
    CEditWnd* editor = view.Grid()->Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "typed");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(table.EditorOpen());
    EXPECT_EQ(table.GetCellText(1, 2), "kept");
    EXPECT_TRUE(dialog.isVisible());
    view.DestroyTableWindow();
}

// Cells go to the system clipboard as tab-separated lines, and such lines
// from another program paste as a block of cells at the edited cell.  One
// plain text pastes into the cell's editor, also after cells were copied.
TEST(TableWidgets, CellsTravelThroughTheSystemClipboardAsTabSeparatedText) {
    Shown s;
    QClipboard* clipboard = QApplication::clipboard();
    s.table.SetCellText(1, 0, "a");
    s.table.SetCellText(2, 0, "b");
    s.table.SetCellText(1, 1, "c");
    s.table.SetCellText(2, 1, "d");
    s.table.SelectCells(1, 0);
    s.table.SelectCells(2, 1);
    QTest::keyClick(s.view.Grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "a\tb\nc\td\n");

    // From a spreadsheet: two rows of three, the second short, CR LF ends.
    clipboard->setText("1\t2\t3\r\n4\t5\r\n");
    QTest::mouseClick(s.view.Grid(), Qt::LeftButton, {}, s.cell_point(1, 5));
    ASSERT_NE(s.view.Grid()->Editor(), nullptr);
    QTest::keyClick(s.view.Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    const std::vector<std::vector<std::string>> expected{{"1", "2", "3"}, {"4", "5", ""}};
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(s.table.GetCellText(column, 5 + row), expected[row][column - 1]) << column << "," << row;

    // A single text from elsewhere goes into the editor, although cells of
    // this table are still in its cell buffer.
    clipboard->setText("plain");
    QTest::mouseClick(s.view.Grid(), Qt::LeftButton, {}, s.cell_point(3, 9));
    ASSERT_NE(s.view.Grid()->Editor(), nullptr);
    QTest::keyClick(s.view.Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.view.Grid()->Editor()->text(), "plain");
    QTest::keyClick(s.view.Grid()->Editor(), Qt::Key_Return);
    EXPECT_EQ(s.table.GetCellText(3, 9), "plain");
    EXPECT_EQ(s.table.GetCellText(3, 10), "");
}

TEST(TableBufferText, BlocksAndTextConvertBothWays) {
    struct Case {
        std::string text;
        bool block;
        int width, height;
    };
    const std::vector<Case> cases{
        {"x", false, 0, 0},       {"x\n", false, 0, 0},   {"x\ty", true, 2, 1},
        {"x\ny\n", true, 1, 2}, {"a\tb\r\nc\r\n", true, 2, 2}, {"\t\n\t", true, 2, 2},
    };
    for (const auto& c : cases) {
        CTableBuffer buffer;
        EXPECT_EQ(CTableCtrl::CellsFromText(c.text, buffer), c.block) << c.text;
        if (!c.block) continue;
        EXPECT_EQ(buffer.count, c.width * c.height) << c.text;
        EXPECT_EQ(buffer.mode, TABLE_SELECT_CELLS);
        std::string back = CTableCtrl::CellsAsText(buffer);
        CTableBuffer again;
        ASSERT_TRUE(CTableCtrl::CellsFromText(back, again)) << back;
        EXPECT_EQ(again.texts, buffer.texts) << c.text;
    }
}

// The desktop's undo key brings back what the Delete key removed.
TEST(TableWidgets, UndoKeyRestoresDeletedCells) {
    Shown s;
    s.table.SetCellText(2, 3, "x");
    s.table.SetCellText(2, 4, "y");
    const QPoint from = s.cell_point(2, 3);
    const QPoint to = s.cell_point(2, 4);
    s.table.OnLButtonDown(from.x(), from.y());
    s.table.OnDragMouse(to.x(), to.y());
    s.table.OnLButtonUp();
    ASSERT_EQ(s.table.SelectionMode(), TABLE_SELECT_CELLS);
    QTest::keyClick(s.view.Grid(), Qt::Key_Delete);
    EXPECT_EQ(s.table.GetCellText(2, 3), "");
    const QKeyCombination undo = QKeySequence(QKeySequence::Undo)[0];
    QTest::keyClick(s.view.Grid(), undo.key(), undo.keyboardModifiers());
    EXPECT_EQ(s.table.GetCellText(2, 3), "x");
    EXPECT_EQ(s.table.GetCellText(2, 4), "y");
}

// Row buttons are there for the rows in sight (and a page around them):
// they follow the scrolling and the rows that come and go, and the view of
// a long table is taken down with all of them.
TEST(TableWidgets, RowButtonsFollowTheRowsInSightAndGoWithTheView) {
    Shown s;
    s.table.InsertRows(11, 20'000);
    EXPECT_LT(s.view.RowButtons().size(), 200u);
    ASSERT_NE(s.view.RowButton(0), nullptr);
    EXPECT_EQ(s.view.RowButton(20'010), nullptr);
    s.view.verticalScrollBar()->setValue(s.view.verticalScrollBar()->maximum());
    ASSERT_NE(s.view.RowButton(20'010), nullptr);
    EXPECT_EQ(s.view.RowButton(20'010)->text(), "20011");
    EXPECT_EQ(s.view.RowButton(20'010)->Row(), 20'010);
    EXPECT_EQ(s.view.RowButton(0), nullptr);
    // A button in sight selects its own row.
    CButtonWnd* last = s.view.RowButton(20'010);
    QTest::mousePress(last, Qt::LeftButton, {}, QPoint(10, last->height() / 2));
    EXPECT_EQ(s.table.SelectionMode(), TABLE_SELECT_ROWS);
    EXPECT_EQ(s.table.SelectedCell(1), (platform::CPoint{1, 20'010}));

    s.table.DeleteRows(5, 20'000);
    s.view.verticalScrollBar()->setValue(0);
    ASSERT_EQ(s.view.RowButtons().size(), 11u);
    EXPECT_TRUE(s.view.RowButton(10)->isVisible());
    s.table.InsertRows(0, 3);
    ASSERT_EQ(s.view.RowButtons().size(), 14u);
    EXPECT_EQ(s.view.RowButton(13)->text(), "14");
    EXPECT_TRUE(s.view.RowButton(13)->isVisible());
    s.table.InsertRows(0, 20'000);
    s.view.DestroyTableWindow();
    EXPECT_TRUE(s.view.RowButtons().empty());
}
