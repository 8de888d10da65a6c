#pragma once
// Driving a set-up grid in widget tests as a user does: clicks on cells and
// row buttons, keys typed into the cell editor.

#include "setup/widgets/table_views.h"

#include "frame/table_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace nalbora::setup::test {

// The grid's point inside a cell (column from 0, as shown).
inline QPoint cell_point(SetupGridView* view, int row, int column) {
    const platform::CRect r = view->grid().GetCellRect(column + 1, row);
    return {r.left + 3, r.top + 3};
}

// Types a text into a cell the way a user does: a click opens the cell's
// editor, the typed text replaces the editor's, Return ends the edit (and
// opens the editor of the cell below).
inline void type_cell(SetupGridView* view, int row, int column, const QString& text) {
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view, row, column));
    CEditWnd* editor = view->Grid()->Editor();
    ASSERT_NE(editor, nullptr) << row << "," << column;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// The text a grid shows in a cell (column from 0).
inline QString cell(SetupGridView* view, int row, int column) {
    return QString::fromStdString(view->grid().GetCellText(column + 1, row));
}

// A press on one cell dragged to another selects the block of cells
// between.  The view is shown: a drag follows what is visible.
inline void select_cells(SetupGridView* view, int row1, int column1, int row2, int column2) {
    if (!view->isVisible()) view->show();
    const QPoint from = cell_point(view, row1, column1);
    const QPoint to = cell_point(view, row2, column2);
    QTest::mousePress(view->Grid(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->Grid(), (from + to) / 2);
    QTest::mouseMove(view->Grid(), to);
    QTest::mouseRelease(view->Grid(), Qt::LeftButton, {}, to);
}

// A click on one cell and a Shift+click on another select the block between.
inline void shift_select_cells(SetupGridView* view, int row1, int column1, int row2, int column2) {
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view, row1, column1));
    QTest::mouseClick(view->Grid(), Qt::LeftButton, Qt::ShiftModifier, cell_point(view, row2, column2));
}

// A press in the middle of a row's button selects the whole row.
inline void select_row(SetupGridView* view, int row) {
    CButtonWnd* button = view->RowButton(row);
    ASSERT_NE(button, nullptr) << "row " << row << " is out of sight";
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
}

}  // namespace nalbora::setup::test
