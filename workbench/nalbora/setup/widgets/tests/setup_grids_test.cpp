// The set-up grids as the suite's table control: cells edited, cancelled,
// pasted and copied through the system clipboard, rows deleted and brought
// back by undo, with the set-up model following every finished change.

#include "grid_helpers.h"
#include "setup_fixture.h"

#include "setup/table_archive.h"
#include "setup/widgets/table_views.h"
#include "setup/widgets/setup_bars.h"
#include "setup/widgets/table_window_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace nalbora::setup::test {
namespace {

// Takes the platform's first key binding for undo rather than a fixed Ctrl+Z, and sends it to the
// grid, not to an open cell editor.
void press_undo(SetupGridView* view) {
    const QKeyCombination undo = QKeySequence(QKeySequence::Undo)[0];
    QTest::keyClick(view->Grid(), undo.key(), undo.keyboardModifiers());
}

// Atoms 1 and 2 get different zval settings, which no cell of the table carries. A test can thus
// tell whether an item moved as a whole or just its cell texts did.
SetupModel three_atoms() {
    SetupModel s;
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}, {"Co", "27", "1/2,1/2,1/2", "2", "", ""},
                   {"Ni", "28", "1/2,0,0", "3", "", ""}});
    // Settings only the property pages hold.
    s.atoms.editor(1).fields[atom_field::zval] = "9.0";
    s.atoms.editor(2).fields[atom_field::zval] = "10.0";
    return s;
}

TEST(SetupGrids, CellEditsReachTheItemsAndEscapeDropsTheTypedText) {
    SetupModel s;
    QTreeWidget tree;
    // The root belongs to the tree, which stands on the stack and deletes it.
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Atoms"});
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    view->attachTree(root);
    ASSERT_EQ(view->grid().columnCount(), 6);
    // Rows count from 0, so an empty set-up starts with eleven of them.
    EXPECT_EQ(view->grid().lastRow(), 10);

    type_cell(view.get(), 0, 0, "Fe");
    // Helper column 2 is the position; columns 0 and 1 are label and charge.
    type_cell(view.get(), 0, 2, "0,0,0");
    ASSERT_EQ(s.atoms.count(), 1);
    EXPECT_EQ(s.atoms.editor(0).label, "Fe");
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::position], "0,0,0");
    ASSERT_EQ(root->childCount(), 1);
    // The atom's children follow the order of the look's captions, so child 1 is the basis
    // position.
    EXPECT_EQ(root->child(0)->child(1)->text(0), "0,0,0");

    // Escape closes the editor and keeps what the cell held.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view.get(), 0, 0));
    CEditWnd* editor = view->Grid()->Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Xx");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Asserted before the cell and the model are compared: with the editor still open, the typed
    // text could yet be committed.
    EXPECT_FALSE(view->grid().EditorOpen());
    EXPECT_EQ(cell(view.get(), 0, 0), "Fe");
    EXPECT_EQ(s.atoms.editor(0).label, "Fe");
    EXPECT_EQ(root->child(0)->text(0), "Fe");
}

// Deletes Co from the middle of three atoms, so that both the gap and the row below it are
// checked. The zval values show that whole items move and return, not just their visible cells.
TEST(SetupGrids, ADeletedRowTakesItsItemAwayTheRowsBelowMoveUpAndUndoBringsItBack) {
    SetupModel s = three_atoms();
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    select_row(view.get(), 1);
    ASSERT_EQ(view->grid().SelectionMode(), TABLE_SELECT_ROWS);
    QTest::keyClick(view->Grid(), Qt::Key_Delete);

    ASSERT_EQ(s.atoms.count(), 2);
    EXPECT_EQ(cell(view.get(), 1, 0), "Ni");
    // Eleven rows less one leaves rows 0 to 9.
    EXPECT_EQ(view->grid().lastRow(), 9);  // the rows below moved up, none added
    // Ni keeps its own settings in its new place.
    EXPECT_EQ(s.atoms.editor(1).label, "Ni");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::zval], "10.0");

    press_undo(view.get());
    ASSERT_EQ(s.atoms.count(), 3);
    EXPECT_EQ(cell(view.get(), 1, 0), "Co");
    EXPECT_EQ(cell(view.get(), 1, 2), "1/2,1/2,1/2");
    // 9.0 was never in a cell, so undo must have kept the deleted item's settings as well as its
    // texts.
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::zval], "9.0");
    EXPECT_EQ(s.atoms.editor(2).label, "Ni");
    EXPECT_EQ(s.atoms.editor(2).fields[atom_field::zval], "10.0");

    // Cells deleted and undone come back as well.
    select_cells(view.get(), 0, 2, 2, 2);
    // The drag selected cells of one column, not rows, so Delete blanks the three positions and
    // leaves the atoms in place.
    QTest::keyClick(view->Grid(), Qt::Key_Delete);
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::position], "");
    // One undo brings back the whole block, both its first and its last cell.
    press_undo(view.get());
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::position], "0,0,0");
    EXPECT_EQ(s.atoms.editor(2).fields[atom_field::position], "1/2,0,0");
}

// Pastes the same three lines twice, first across the grid's lower end and then at the top, and
// then copies a block back out as text.
TEST(SetupGrids, TabSeparatedTextPastesAsABlockAndCellsCopyAsSuchText) {
    SetupModel s;
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    QClipboard* clipboard = QApplication::clipboard();
    // From a spreadsheet: the second line is wider than the grid; the
    // block reaches below the last row.
    clipboard->setText("Fe\t26\t0,0,0\t1\r\nO\t8\t1/2,1/2,1/2\t2\t1.9\topt\tspare\r\nN\t7\t0,0,1/2\t3\r\n");
    // Starting at row 9, the three lines land in rows 9, 10 and 11. The grid, which ended at row
    // 10, grows by one row, while the seventh field "spare" gets no column.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view.get(), 9, 0));
    ASSERT_NE(view->Grid()->Editor(), nullptr);
    QTest::keyClick(view->Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view->grid().columnCount(), 6);
    EXPECT_EQ(view->grid().lastRow(), 11);
    EXPECT_EQ(cell(view.get(), 10, 5), "opt");
    EXPECT_EQ(s.atoms.count(), 0);  // rows 0..8 are blank
    // The model's row counts its cells from 1: 1.9 is the fifth field, helper column 4, and is
    // found at index 5.
    EXPECT_EQ(s.atoms.row(10)[5], "1.9");

    // Pasted at the top the rows become atoms.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view.get(), 0, 0));
    QTest::keyClick(view->Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    // The first paste still stands in rows 9 to 11, but blank rows part it from the new atoms in
    // rows 0 to 2, and the count stays at 3.
    ASSERT_EQ(s.atoms.count(), 3);
    EXPECT_EQ(s.atoms.editor(1).label, "O");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::sphere], "1.9");
    EXPECT_EQ(s.atoms.editor(2).fields[atom_field::sort], "3");

    select_cells(view.get(), 1, 0, 2, 1);
    QTest::keyClick(view->Grid(), Qt::Key_C, Qt::ControlModifier);
    // Tabs part the cells, and a newline ends each line, the last one included.
    EXPECT_EQ(clipboard->text(), "O\t8\nN\t7\n");
}

// Block selection by the mouse in every kind of band table: a press dragged
// to another cell, and a click with a Shift+click.
TEST(SetupGrids, DragAndShiftClickSelectBlocksInEveryKindOfTable) {
    // The models are declared before the views that refer to them, so they are destroyed after
    // them.
    SetupModel s = three_atoms();
    TableWindow semi = TableWindow::semi_core();
    std::vector<std::pair<const char*, std::unique_ptr<SetupGridView>>> views;
    views.emplace_back("atoms", MakeAtomsTableView(s.atoms));
    views.emplace_back("correlated states", MakeCStatesTableView(s.correlations.states));
    views.emplace_back("hybridised states", MakeHStatesTableView(s.hoppings.states));
    views.emplace_back("semi-core states", std::make_unique<TableWindowView>(semi));
    views.emplace_back("points", std::make_unique<BZoneTableView>(s.band_points));
    views.emplace_back("hoppings", std::make_unique<HoppingsTableView>(s.hoppings));
    for (auto& [kind, view] : views) {
        // Puts the table's kind into the message of a failure inside the loop.
        SCOPED_TRACE(kind);
        view->resize(500, 300);
        select_cells(view.get(), 1, 0, 3, 1);
        EXPECT_EQ(view->grid().SelectionMode(), TABLE_SELECT_CELLS);
        // Rows 1 to 3 by columns 0 to 1 make six cells.
        ASSERT_EQ(view->grid().SelectedCount(), 6);
        // SelectedCell counts from 1, and its points hold the column from 1 and then the row from
        // 0. Helper cell (1, 0) is therefore {1, 1}, and helper cell (3, 1) is {2, 3}.
        EXPECT_EQ(view->grid().SelectedCell(1), (platform::CPoint{1, 1}));
        EXPECT_EQ(view->grid().SelectedCell(6), (platform::CPoint{2, 3}));

        // Runs from the lower right to the upper left: the block must still be listed from its top
        // left cell. The plain first click opens an editor, which the Shift+click has to close.
        shift_select_cells(view.get(), 4, 1, 2, 0);
        EXPECT_FALSE(view->grid().EditorOpen());
        EXPECT_EQ(view->grid().SelectionMode(), TABLE_SELECT_CELLS);
        ASSERT_EQ(view->grid().SelectedCount(), 6);
        EXPECT_EQ(view->grid().SelectedCell(1), (platform::CPoint{1, 2}));
        EXPECT_EQ(view->grid().SelectedCell(6), (platform::CPoint{2, 4}));
    }
    EXPECT_EQ(s.atoms.count(), 3);  // selecting changed nothing
}

// 10^5 rows from a spreadsheet pasted into the atoms table of a window:
// every row becomes an atom with its explorer item, and the window shows
// it is busy while it works.  (The time is bench/table_rows's.)
TEST(SetupGrids, ATenToTheFiveRowPasteIntoTheAtomsTableMakesEveryAtom) {
    constexpr int rows = 100'000;
    SetupModel s;
    QMainWindow main;
    // A plain pointer, because the main window takes ownership of its central widget.
    auto* view = MakeAtomsTableView(s.atoms);
    main.setCentralWidget(view);
    main.statusBar()->showMessage("idle");
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Atoms"});
    view->attachTree(root);
    main.resize(700, 500);
    main.show();
    bool busy = false;
    QString status;
    // The busy signs exist just while the paste runs, so they are read from inside a change
    // notice. Once a wait cursor has been seen, later notices return early and can't overwrite the
    // status text caught with it.
    view->grid().SetChangeHandler([&] {
        if (busy) return;
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        status = main.statusBar()->currentMessage();
    });
    QString text;
    // The row number goes into the position, so the last atom must read 99999,0,0; a lost or
    // misplaced row would show there.
    for (int r = 0; r < rows; ++r) text += QStringLiteral("Fe\t26\t%1,0,0\t1\t2.1\topt\n").arg(r);
    QApplication::clipboard()->setText(text);
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view, 0, 0));
    QTest::keyClick(view->Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(busy);
    EXPECT_EQ(status, "Pasting 100000 rows...");
    // The override cursor has to be gone once the paste is done, or the whole application would
    // keep the wait cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_EQ(s.atoms.count(), rows);
    EXPECT_EQ(s.atoms.editor(rows - 1).fields[atom_field::position], "99999,0,0");
    ASSERT_EQ(root->childCount(), rows);
    EXPECT_EQ(root->child(rows - 1)->child(1)->text(0), "99999,0,0");
    // Row buttons must not be made for all 100000 rows; the bound leaves ample room for those in
    // sight.
    EXPECT_LT(view->RowButtons().size(), 500u);
}

// Tries the column commands one by one: inserting, deleting, cutting and pasting must neither
// change the column count nor lose the cells' texts.
TEST(SetupGrids, TheColumnsAreFixed) {
    SetupModel s = three_atoms();
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    SetupGrid& grid = view->grid();
    grid.OnHeaderDividerDoubleClick(3);  // would insert a column after it
    EXPECT_EQ(grid.columnCount(), 6);

    // A whole column can be copied, but Delete and Cut leave it in place.
    grid.OnHeaderClick(2);
    ASSERT_EQ(grid.SelectionMode(), TABLE_SELECT_COLUMNS);
    QTest::keyClick(view->Grid(), Qt::Key_Delete);
    grid.OnCommand(ID_EDIT_CUT);
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.ColumnTitle(3), "Position");
    // Equal column counts alone would not show a blanked column, so the charge and its neighbour
    // are read from the model too.
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::charge], "27");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::position], "1/2,1/2,1/2");
    // Nor does pasting the copied column add one.
    grid.OnHeaderClick(4);
    grid.OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(grid.columnCount(), 6);
    // The sort column was the one selected for the paste, and it keeps its own value.
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::sort], "2");
}

// Stores a table with StoreItemTable and reads the bytes through the grid's own Load, so both
// sides must agree on the format. The items have to follow the loaded grid.
TEST(SetupGrids, AGridBlockLoadsIntoTheItemsAndTheColumnsStayFixed) {
    SetupModel stored = three_atoms();
    platform::Archive out = platform::Archive::storing();
    StoreItemTable(out, stored.atoms, kAtomsColumns);
    SetupModel s;
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    platform::Archive in = platform::Archive::loading(out.bytes());
    view->grid().Load(in);
    ASSERT_EQ(s.atoms.count(), 3);
    EXPECT_EQ(s.atoms.editor(2).fields[atom_field::position], "1/2,0,0");
    EXPECT_EQ(view->grid().ColumnTitle(4), "Sort #");
    // Repeats the insert attempt after a load, since loading replaces the grid's contents and must
    // not free its columns.
    view->grid().OnHeaderDividerDoubleClick(2);
    EXPECT_EQ(view->grid().columnCount(), 6);

    // A damaged block changes nothing.
    platform::Archive damaged = platform::Archive::loading({0x7f, 0x7f, 0x7f, 0x7f});
    // Load has to throw before it touches the items, and the three atoms loaded above must still
    // be there.
    EXPECT_THROW(view->grid().Load(damaged), platform::ArchiveError);
    EXPECT_EQ(s.atoms.count(), 3);
    view->grid().OnHeaderDividerDoubleClick(2);
    EXPECT_EQ(view->grid().columnCount(), 6);
}

// An open editor belongs to the cell's old contents. If its text were committed after the delete,
// "Cu" would overwrite Ni, which has moved into row 1.
TEST(SetupGrids, AnEditWhoseCellTheModelChangedIsDropped) {
    SetupModel s = three_atoms();
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Atoms"});
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    view->attachTree(root);
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view.get(), 1, 0));
    ASSERT_NE(view->Grid()->Editor(), nullptr);
    // No Return follows, so the edit is still pending when the atom is deleted.
    QTest::keyClicks(view->Grid()->Editor(), "Cu");
    // The explorer deletes Co meanwhile: Ni moves into the edited cell.
    auto menu = view->treeMenu(root->child(1));
    for (QAction* a : menu->actions())
        if (a->text() == "&Delete") a->trigger();
    EXPECT_FALSE(view->grid().EditorOpen());
    // Clicking another cell is what normally finishes an edit; here it shows that no pending text
    // is left to be written.
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, cell_point(view.get(), 4, 0));
    EXPECT_EQ(cell(view.get(), 1, 0), "Ni");
    EXPECT_EQ(s.atoms.editor(1).label, "Ni");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::zval], "10.0");
}

// Counts the on_edit calls through typing, cancelled edits, a deleted row and undo, and compares
// them with what the model holds.
TEST(SetupGrids, TableWindowsFollowTheGridAndReportOnlyRealChanges) {
    TableWindow semi = TableWindow::semi_core();
    TableWindowView view(semi);
    int edits = 0;
    view.set_on_edit([&] { ++edits; });
    type_cell(&view, 0, 0, "3s");
    type_cell(&view, 0, 1, "-4.0");
    type_cell(&view, 1, 0, "3p");
    type_cell(&view, 2, 0, "3d");
    // Four typed cells give four calls. The editors that Return opens on the cells below are left
    // unchanged and add none.
    EXPECT_EQ(edits, 4);
    EXPECT_EQ(semi.count(), 3);
    // Helper column 1 is model column 2, as the model's columns count from 1.
    EXPECT_EQ(semi.cell(0, 2), "-4.0");

    // Opening and leaving a cell unchanged, or Escape, is no change.
    QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, cell_point(&view, 1, 1));
    QTest::keyClicks(view.Grid()->Editor(), "9");
    QTest::keyClick(view.Grid()->Editor(), Qt::Key_Escape);
    QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, cell_point(&view, 2, 1));
    QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, cell_point(&view, 3, 1));
    EXPECT_EQ(edits, 4);

    // A deleted row: the states below move up; the model keeps its rows.
    select_row(&view, 0);
    QTest::keyClick(view.Grid(), Qt::Key_Delete);
    // Deleting the row shifts several cells in the model, yet it is reported as one edit.
    EXPECT_EQ(edits, 5);
    EXPECT_EQ(semi.count(), 2);
    EXPECT_EQ(semi.cell(0, 1), "3p");
    EXPECT_EQ(semi.cell(1, 1), "3d");
    EXPECT_EQ(semi.row_count(), 11);
    view.refresh();
    EXPECT_EQ(view.grid().lastRow(), 9);  // the model's blank last row stays hidden
    // Undo must still work after the refresh() above, so refreshing may not discard the grid's
    // undo history.
    press_undo(&view);
    EXPECT_EQ(semi.count(), 3);
    EXPECT_EQ(semi.cell(0, 2), "-4.0");
    EXPECT_EQ(view.grid().lastRow(), 10);
}

// Renames a column in the model after a cell was typed. The refresh has to bring the new title
// without losing the cell's text, the column width of 50 or the two-row size.
TEST(SetupGrids, ImpurityTablesShowTheirRenamedColumnsAndKeepTheirCells) {
    TableWindow kstates = TableWindow::states_pointers(2);
    TableWindowView view(kstates, nullptr, 50);
    ASSERT_EQ(view.grid().columnCount(), 10);
    EXPECT_EQ(view.grid().lastRow(), 1);
    type_cell(&view, 0, 0, "4");
    // The model does not tell the view about a new title; it appears with the next refresh().
    kstates.set_column_title(1, "G8-3");
    view.refresh();
    EXPECT_EQ(view.grid().columnCount(), 10);
    EXPECT_EQ(view.grid().ColumnTitle(1), "G8-3");
    EXPECT_EQ(view.grid().ColumnTitle(10), "10");
    EXPECT_EQ(view.grid().ColumnWidth(1), 50);
    EXPECT_EQ(cell(&view, 0, 0), "4");
    EXPECT_EQ(view.grid().lastRow(), 1);
}

TEST(SetupGrids, ARowButtonOfTheGroupTableNamesItsElementAndSelectsTheRow) {
    TableWindow group = TableWindow::group();
    TableWindowView view(group);
    ASSERT_EQ(view.grid().columnCount(), 6);
    int shown = 0;
    view.set_on_row_selected([&](int element) { shown = element; });
    select_row(&view, 2);
    // The listener gets the row from 1, while the selected cell below still gives the same row as
    // 2, counted from 0.
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(view.grid().SelectionMode(), TABLE_SELECT_ROWS);
    EXPECT_EQ(view.grid().SelectedCell(1), (platform::CPoint{1, 2}));
}

// Checks that the models' row lists follow rows deleted from, and inserted into, the grid.
TEST(SetupGrids, PointAndHoppingRowsFollowTheGrid) {
    SetupModel s;
    BZoneTableView points(s.band_points);
    HoppingsTableView hoppings(s.hoppings);
    // Row buttons: points from 1, hoppings from 0.
    EXPECT_EQ(points.RowButtons().at(0)->text(), "1");
    EXPECT_EQ(hoppings.RowButtons().at(0)->text(), "0");

    for (int r = 0; r < 3; ++r) type_cell(&hoppings, r, 0, QString("Fe@1::3d-%1").arg(r));
    type_cell(&hoppings, 2, 3, "-0.25");
    select_row(&hoppings, 0);
    QTest::keyClick(hoppings.Grid(), Qt::Key_Delete);
    EXPECT_EQ(s.hoppings.count_hoppings(), 2);
    // With row 0 gone, the label ending in 2 moves from row 2 to row 1, and its value -0.25 goes
    // with it. Cells count from 1 here as well: helper column 3 is index 4.
    EXPECT_EQ(s.hoppings.hoppings[1][1], "Fe@1::3d-2");
    EXPECT_EQ(s.hoppings.hoppings[1][4], "-0.25");
    // The list keeps its blank rows: ten in all, of which two count as hoppings.
    EXPECT_EQ(s.hoppings.hoppings.size(), 10u);

    // A row inserted from a row button's lower edge opens a place for a point.
    type_cell(&points, 0, 0, "G");
    type_cell(&points, 1, 0, "X");
    CButtonWnd* first = points.RowButtons().at(0);
    // The lowest pixel of the button counts as its edge; select_row presses the middle, which
    // selects the row instead.
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(10, first->height() - 1));
    EXPECT_EQ(s.band_points.rows.size(), points.RowButtons().size());
    // The new row opens between G and X, so X moves from index 1 to 2.
    EXPECT_EQ(s.band_points.rows[2].title, "X");
    // Filling the opened row turns it into a point: G, M and X make three.
    type_cell(&points, 1, 0, "M");
    EXPECT_EQ(s.band_points.count_points(), 3);
}

}  // namespace
}  // namespace nalbora::setup::test
