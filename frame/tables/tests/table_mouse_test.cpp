// Block selection with the mouse, as a user's hands make it: press on a cell
// and drag to another (past the visible rows too, so the view scrolls), and
// a click followed by a Shift+click.  Every table kind of the frame.
#include "frame/table_view.h"
#include "frame/variables_window.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// One table in its view, shown.
struct ShownTable {
    std::function<CTableCtrl*()> table;
    std::function<CTableView*()> view;
};

QPoint cell_point(CTableCtrl* table, int column, int row) {
    const platform::CRect r = table->GetCellRect(column, row);
    return {r.left + 5, r.top + 5};
}

// The selected cells as "column,row" in selection order.
std::vector<std::string> selected(CTableCtrl* table) {
    std::vector<std::string> cells;
    for (int k = 1; k <= table->SelectedCount(); ++k) {
        const platform::CPoint cell = table->SelectedCell(k);
        cells.push_back(std::to_string(cell.x) + "," + std::to_string(cell.y));
    }
    return cells;
}

std::vector<std::string> block(int column1, int row1, int column2, int row2) {
    std::vector<std::string> cells;
    for (int c = column1; c <= column2; ++c)
        for (int r = row1; r <= row2; ++r) cells.push_back(std::to_string(c) + "," + std::to_string(r));
    return cells;
}

void drag(CTableView* view, CTableCtrl* table, QPoint from, QPoint to) {
    QWidget* grid = view->Grid();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    const QPoint step = (to - from) / 4;
    for (int k = 1; k <= 4; ++k) QTest::mouseMove(grid, from + step * k);
    QTest::mouseMove(grid, to);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
    EXPECT_FALSE(table->MouseCaptured());
}

// Runs the gestures on one table: columns 1..3 and at least 40 rows.
void check_gestures(CTableView* view, CTableCtrl* table, const char* kind) {
    SCOPED_TRACE(kind);
    view->resize(420, 260);
    view->show();
    QApplication::processEvents();
    if (table->lastRow() < 40) table->InsertRows(table->lastRow() + 1, 40 - table->lastRow());

    // Press on one cell, drag to another.
    drag(view, table, cell_point(table, 1, 1), cell_point(table, 3, 4));
    EXPECT_EQ(table->SelectionMode(), TABLE_SELECT_CELLS);
    EXPECT_EQ(selected(table), block(1, 1, 3, 4));
    EXPECT_FALSE(table->EditorOpen());

    // Dragged below the visible rows the view follows the mouse.
    const int top = view->verticalScrollBar()->value();
    drag(view, table, cell_point(table, 2, 2), cell_point(table, 2, 2) + QPoint(0, view->viewport()->height() + 40));
    EXPECT_GT(view->verticalScrollBar()->value(), top);
    ASSERT_GT(table->SelectedCount(), 1);
    EXPECT_EQ(table->SelectedCell(1), (platform::CPoint{2, 2}));
    view->verticalScrollBar()->setValue(0);

    // A click, then a Shift+click, selects the block between the two.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(table, 3, 6));
    ASSERT_TRUE(table->EditorOpen());
    QTest::mouseClick(view->Grid(), Qt::LeftButton, Qt::ShiftModifier, cell_point(table, 2, 3));
    EXPECT_FALSE(table->EditorOpen());
    EXPECT_EQ(table->SelectionMode(), TABLE_SELECT_CELLS);
    EXPECT_EQ(selected(table), block(2, 3, 3, 6));
    // Another Shift+click moves the far corner, the anchor stays.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, Qt::ShiftModifier, cell_point(table, 1, 7));
    EXPECT_EQ(selected(table), block(1, 6, 3, 7));
    // A plain click starts afresh.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(table, 1, 1));
    EXPECT_EQ(table->SelectedCount(), 0);
    EXPECT_TRUE(table->EditorOpen());
}

}  // namespace

TEST(TableMouse, DragAndShiftClickSelectBlocksInThePlainTable) {
    CTableBuffer shared;
    CTableView view;
    CTableCtrl table(&view, &view, &shared);
    view.CreateTableWindow(&table);
    table.InitializeTable();
    for (int c = 1; c <= 3; ++c) table.InsertColumn(c, c, 60, "");
    check_gestures(&view, &table, "plain table");
    view.DestroyTableWindow();
}

TEST(TableMouse, DragAndShiftClickSelectBlocksInTheVariablesAndFunctionsTables) {
    glemmar::CExplorerFrame frame;
    glemmar::CExplorerTree tree(&frame);
    const glemmar::HTREEITEM variables = tree.InsertItem("Variables", -1, -1);
    const glemmar::HTREEITEM functions = tree.InsertItem("Functions", -1, -1);
    {
        CVariablesView view;
        fenwic::CCharArr texts(1, 5, 0, 0);
        texts.SetVal(1, 0, "Pi");
        texts.SetVal(2, 0, "3.14");
        view.CreateTable(&tree, variables, texts, 1);
        check_gestures(&view, view.Table(), "variables");
    }
    {
        CZorbelsView view;
        view.CreateTable(&tree, functions);
        check_gestures(&view, view.Table(), "special functions");
    }
}
