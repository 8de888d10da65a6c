// The scene workbench in the frame: mounting, the project block, the data
// tables as a user's hands drive them, the receipt of hand-over records.
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "column_dialogs.h"
#include "column_list.h"
#include "trevik/connection_import.h"
#include "customize_pages.h"
#include "frame/window_message.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "import_table_dlg.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_connection.h"
#include "trevik/project_block.h"
#include "trevik_fixture.h"
#include "trevik_object.h"

namespace trevik::test {
namespace {

// Only the direct children of the node are read, in sibling order, so the result also checks the
// order of the branches. A node without children gives an empty list.
QStringList RootTexts(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM node) {
    QStringList texts;
    for (fenwic::HTREEITEM item = explorer->GetChildItem(node); item != nullptr; item = explorer->GetNextSiblingItem(item))
        texts << explorer->GetItemText(item);
    return texts;
}

// Types a text into a cell as a user does: F2 opens the editor, Return
// writes the text and moves the editor one row down.
void TypeCell(CDataView* view, int column_index, int row, const QString& text) {
    // Table columns count from 1 and model columns from 0, hence the minus one. Rows count from 0
    // in both.
    view->setCurrentIndex(view->model()->index(row, column_index - 1));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    // The editor may not be registered as the cell's index widget. The widget with the keyboard
    // focus is then taken, provided it is a line edit.
    if (editor == nullptr) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A fatal assertion in a helper leaves only the helper. The calling test goes on, so a cell
    // that could not be edited shows up again in the caller's own checks.
    ASSERT_NE(editor, nullptr);
    // With the old text selected, the first key typed replaces it. Without this a filled cell
    // would end up holding the old and the new text together.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Walks through what a mount leaves behind, then through the menus and the naming of new tables.
// The order counts: the modified state is read as 0 before the rows and tables are added, and as 1
// after them.
TEST_F(TrevikTest, MountingMakesTheRootsTheMenusAndTheStartTable) {
    CTrevikFrame* frame = Mount();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(RootTexts(frame->GetExplorer(), node_),
              (QStringList{"Data Tables", "Scenes", "Plot Pages", "Form Frames", "Fits Windows"}));
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);
    CDataView* view = frame->DataView(1);
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 1).name, "Data Table 01");
    EXPECT_EQ(view->table().column_count(), 2);
    EXPECT_EQ(view->table().column(1).name(), "X");
    EXPECT_EQ(view->table().column(2).name(), "F 01");
    // last_row is an index that starts at 0, so 10 means eleven rows, labelled 0 to 10.
    EXPECT_EQ(view->table().last_row(), 10);
    EXPECT_EQ(view->model()->headerData(0, Qt::Vertical).toInt(), 0);
    EXPECT_EQ(IsSorvaneWndModified(), 0);

    // The second round starts with fresh vectors and must give the same counts and ids, so a call
    // may not add to what an earlier call built up.
    for (int twice = 0; twice < 2; ++twice) {
        std::vector<std::string> view_texts, project_texts;
        std::vector<int> view_ids, project_ids;
        int views = 0, projects = 0;
        EXPECT_EQ(GetSorvaneWndMenus(view_texts, view_ids, views, project_texts, project_ids, projects), 1);
        EXPECT_EQ(views, 3);
        EXPECT_EQ(projects, 5);
        // Place 0 is filled with -1 and the entries start at place 1. Three view entries therefore
        // make a vector of four, and project_texts[3] below is the third project entry.
        EXPECT_EQ(view_ids, (std::vector<int>{-1, 37365, 37366, 37367}));
        EXPECT_EQ(project_ids, (std::vector<int>{-1, 38002, 37345, 38003, 37347, 37348}));
        EXPECT_EQ(project_texts[3], "&Scene Page");
    }
    EXPECT_EQ(ProcessTreeMessages(0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcessTreeMessages(8, nullptr, nullptr), 0);


    // The active table brings the "&Table" menu, whose entries act on it.
    app_->MainFrame()->GetMdiArea()->setActiveSubWindow(frame->DataFrame(1));
    ASSERT_NE(frame->GetTableMenu(), nullptr);
    EXPECT_TRUE(frame->GetTableMenu()->menuAction()->isVisible());
    // The submenu is looked up by its text and stays null when no entry carries it, which the
    // assertion below catches before it is used.
    QMenu* rows = nullptr;
    for (QAction* action : frame->GetTableMenu()->actions())
        if (action->text() == "Add &Row(s)") rows = action->menu();
    ASSERT_NE(rows, nullptr);
    // The third entry adds five rows to the active table, so the last row goes from 10 to 15.
    rows->actions().at(2)->trigger();  // "&5"
    EXPECT_EQ(view->table().last_row(), 15);

    // Default names count on; a given name is used as it stands.
    frame->OnCmdMsg(ID_NEW_DATA_TABLE, nullptr);
    // The start table already has this name. Window names need not be unique, and both tables keep
    // it.
    frame->NewDataTable("Data Table 01");
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 2).name, "Data Table 02");
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 3).name, "Data Table 01");
    EXPECT_EQ(IsSorvaneWndModified(), 1);
}

// Pins the smallest block byte by byte, then loads it over a mounted frame to show that loading
// replaces the open windows instead of adding to them.
TEST_F(TrevikTest, AnEmptyBlockIsTheVersionAndTenCounts) {
    CTrevikFrame* frame = Mount();
    // The table's window is destroyed as a widget, with no command to the frame. The frame must
    // drop its entry by itself, or the count in the block would still be 1.
    delete frame->DataFrame(1)->view()->parentWidget();
    const std::vector<std::uint8_t> bytes = StoreBlock();
    // The version takes four bytes, a length byte and the three characters of "3.2". Ten counts of
    // four bytes follow: 4 + 40 = 44.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "3.2");
    std::int32_t values[10];
    std::memcpy(values, bytes.data() + 4, 40);
    // Each of the five window kinds has two numbers, the count of its windows first. The data
    // tables have 0 windows, but their second number stays 1 although the table is gone.
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 10), (std::vector<std::int32_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Loading it where the start table is open closes that table.
    RemoveSorvaneWnd();
    // The frame is taken from Mount again after each removal. The pointer from the earlier mount
    // must not be used any more.
    frame = Mount();
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);
    platform::Archive in = platform::Archive::loading(bytes);
    LoadSorvaneWnd(in);
    EXPECT_EQ(frame->Count(WindowKind::data_table), 0);
    frame->OnCmdMsg(ID_NEW_DATA_TABLE, nullptr);
    // No table is open, yet the new one is called 02: default names go on from the numbers already
    // used and not from the count of open windows.
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 1).name, "Data Table 02");
}

// One table goes through every way of changing it, and each part builds on the cells the part
// before left. Moving or dropping a step changes the row and column numbers expected further down.
TEST_F(TrevikTest, TypingPastingUndoExportAndImportOfATable) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    TypeCell(view, 1, 0, "1");
    // A cell may hold several numbers, and its text is kept with the comma and the blanks as
    // typed.
    TypeCell(view, 2, 0, "1, 2 3");
    EXPECT_EQ(Cell(view, 1, 0), "1");
    EXPECT_EQ(Cell(view, 2, 0), "1, 2 3");
    EXPECT_EQ(Asked(), std::vector<std::string>{});
    // The answer has to be queued before the key that raises the question, because the message is
    // answered while TypeCell is still running.
    prompt_.push_answer(PromptAnswer::ok);
    TypeCell(view, 2, 1, "word");
    // The message names the cell and what it holds, the row by its label.
    EXPECT_EQ(view->model()->headerData(1, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(Asked(), std::vector<std::string>{"Syntax error detected: column " + view->table().column(2).name() +
                                                ", row 1 holds \"word\", which does not read as numbers."});
    prompt_.push_answer(PromptAnswer::ok);
    // 1e999 is written like a number but is larger than a double can hold, so it is reported just
    // like a word.
    TypeCell(view, 2, 2, "1e999");
    EXPECT_EQ(Asked().back(), "Syntax error detected: column " + view->table().column(2).name() +
                                  ", row 2 holds \"1e999\", which does not read as numbers.");
    EXPECT_EQ(Cell(view, 2, 1), "word");  // kept as typed

    // Tab goes by column index, Up from row 0 to the last row.
    view->setCurrentIndex(view->model()->index(0, 1));
    // OnEditorKey takes the column counted from 1 and then the row. Tab in column 2, the last one,
    // wraps to column 1, which the model calls 0.
    view->OnEditorKey(Qt::Key_Tab, 2, 0);
    EXPECT_EQ(view->currentIndex().column(), 0);
    view->OnEditorKey(Qt::Key_Up, 1, 0);
    EXPECT_EQ(view->currentIndex().row(), 10);
    // Escape closes an editor the key moves may have left open, so that it writes nothing into row
    // 10 and does not take the keys meant for the paste.
    if (auto* open = qobject_cast<QLineEdit*>(QApplication::focusWidget())) QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_EQ(Cell(view, 1, 10), "");

    // Text of another program pastes as a block, adding rows and columns.
    std::string rows;
    // Each line is r, its square and its negative, so any cell can be checked from its row alone.
    // Twenty rows of three columns do not fit the table of eleven rows and two columns: nine rows
    // and one column must be added.
    for (int r = 0; r < 20; ++r) rows += std::to_string(r) + "\t" + std::to_string(r * r) + "\t" + std::to_string(-r) + "\n";
    QApplication::clipboard()->setText(QString::fromStdString(rows));
    // The arguments are first column, first row, last column and last row. A single selected cell
    // is the upper left corner of the paste, which may run beyond it.
    view->SelectBlock(kCellBlock, 1, 0, 1, 0);
    QTest::keySequence(view, QKeySequence::Paste);
    ASSERT_EQ(view->table().column_count(), 3);
    EXPECT_EQ(view->table().last_row(), 19);
    EXPECT_EQ(Cell(view, 2, 19), "361");
    EXPECT_EQ(view->table().column(3).name(), "F 02");

    // Copy puts tab-separated text on the system clipboard too.
    view->SelectBlock(kCellBlock, 1, 2, 2, 3);
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "2\t4\n3\t9\n");

    // Rows selected at their buttons are deleted, and undo restores them.
    QHeaderView* rows_header = view->verticalHeader();
    // The click goes to the middle of the button's height because clicks near its upper or lower
    // edge can mean an insertion. The position is worked out at each call, as rows move when the
    // table changes.
    const auto row_button = [&](int row) { return QPoint(10, rows_header->sectionViewportPosition(row) + rows_header->sectionSize(row) / 2); };
    QTest::mouseClick(rows_header->viewport(), Qt::LeftButton, {}, row_button(3));
    QTest::mouseClick(rows_header->viewport(), Qt::LeftButton, Qt::ShiftModifier, row_button(5));
    EXPECT_EQ(view->Selection().mode, kWholeRows);
    EXPECT_EQ(view->Selection().first_row(), 3);
    EXPECT_EQ(view->Selection().last_row(), 5);
    QTest::keySequence(view, QKeySequence::Delete);
    // Rows 3 to 5 are gone, 19 - 3 = 16, and the old row 6 has moved up to row 3.
    EXPECT_EQ(view->table().last_row(), 16);
    EXPECT_EQ(Cell(view, 1, 3), "6");
    EXPECT_TRUE(view->CanUndo());
    QTest::keySequence(view, QKeySequence::Undo);
    EXPECT_EQ(view->table().last_row(), 19);
    for (int r = 0; r < 20; ++r) EXPECT_EQ(Cell(view, 2, r), std::to_string(r * r));
    // One undo brings back all three rows together. After it nothing is left to undo, although the
    // paste and the typed cells came before the deletion.
    EXPECT_FALSE(view->CanUndo());

    // Export to ASCII and import the file again.
    const fs::path file = work_ / "table.dat";
    view->ExportAscii(file.string());
    CImportTableDlg dialog(file.string(), view);
    // CountRows reads the file and fills the two edits. ImportNow then works with the counts that
    // stand in them.
    dialog.CountRows();
    EXPECT_EQ(dialog.rows_edit()->text(), "20");
    EXPECT_EQ(dialog.columns_edit()->text(), "3");
    dialog.ImportNow();
    ASSERT_EQ(dialog.result().error, "");
    CDataView* copy = frame->NewDataTable("copy")->view();
    copy->ImportTable(dialog.result());
    EXPECT_EQ(copy->table().column_count(), 3);
    for (int r = 0; r < 20; ++r) {
        // An imported cell's text ends in three blanks, so the copy's cells are not the same
        // strings as those exported, though they hold the same numbers.
        EXPECT_EQ(Cell(copy, 2, r), NumberText(r * r) + "   ");
        EXPECT_EQ(Cell(copy, 3, r), NumberText(-r) + "   ");
    }
    EXPECT_EQ(copy->table().column(1).role(), kRoleArgument);
}

// Follows a column from the chooser to a bound curve and back: the chosen text is looked up in the
// catalogue, the match is bound, and a change of the column's role then has to reach both the
// curve and the chooser's list.
TEST_F(TrevikTest, ColumnsAreBoundThroughConnectionsAndTheChooser) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    for (int r = 0; r <= 10; ++r) {
        view->table().column(1).set_cell(r, std::to_string(r));
        view->table().column(2).set_cell(r, std::to_string(2 * r));
    }
    view->set_current_column(2);
    // The wanted text differs in case and gives only the start of the column's name, yet the
    // chooser settles on the full name. Only columns of the asked role are listed, so X does not
    // appear and the count is 1.
    CChooseColumnDlg chooser(*frame, kRoleFunction, "data table 01::F", view);
    EXPECT_EQ(chooser.list()->count(), 1);
    EXPECT_EQ(chooser.chosen(), "Data Table 01::F 01");
    const CatalogueMatch match = chooser.list()->Find(chooser.chosen());
    ASSERT_NE(match.column, nullptr);

    // A minimal curve. It binds no argument column, and its CheckArgument returns 1 without
    // looking for one, so GetData can succeed with the function column alone.
    struct Curve : DataConnection {
        Curve() : DataConnection(kOwnerCurve2D) {}
        int CheckArgument() override { return 1; }
    } curve;
    curve.Bind(kFunctionRole, match.table, match.column);
    EXPECT_TRUE(curve.GetData(false, true, false));
    // Row 10 of the column holds 2 * 10 = 20, now read as a number instead of text.
    EXPECT_EQ(curve.array(kFunctionRole).at(10, 0), 20.0);
    EXPECT_EQ(curve.RoleNodeText(kFunctionRole, *frame), "Data Table 01::F 01");

    // A column bound to a curve asks before its role changes.
    prompt_.push_answer(PromptAnswer::no);
    // The answer no must leave both sides as they were: the column keeps its role and the curve
    // stays bound. The same call with yes below changes the role and releases the binding in one
    // go.
    view->SetRole(2, kRoleAuxiliary);
    EXPECT_EQ(view->table().column(2).role(), kRoleFunction);
    EXPECT_TRUE(curve.bound(kFunctionRole));
    prompt_.push_answer(PromptAnswer::yes);
    view->SetRole(2, kRoleAuxiliary);
    EXPECT_FALSE(curve.bound(kFunctionRole));
    // The registered list follows: an auxiliary column is no function.
    EXPECT_EQ(chooser.list()->count(), 0);
}

TEST_F(TrevikTest, APageRecordBindsACurveByItsColumnReferences) {
    CTrevikFrame* frame = Mount();
    frame->RenameWindow(WindowKind::data_table, 1, "DOS cu");
    CDataView* view = frame->DataView(1);
    view->table().column(1).set_cell(4, "0.5");
    view->table().column(2).set_cell(4, "7");
    glemmar::CImportPage page;
    page.AllocateImportData(1, 1, 1, 2, 2, 1);
    // Fills one curve's entries in the record: the flags that say x and y are given, and the
    // references as table name, two colons and column name. The curve index comes first, in the
    // same order as the position handed to ImportConnection.
    const auto bind = [&](int curve, const char* x, const char* y) {
        page.XBound->SetVal(curve, 1, 1, 1, 1);
        page.YBound->SetVal(curve, 1, 1, 1, 1);
        page.XColumn->SetVal(curve, 1, 1, 1, x);
        page.YColumn->SetVal(curve, 1, 1, 1, y);
    };
    // The second reference has another case and lacks the blank of "F 01", and must still find
    // column 2 of the table.
    bind(1, "DOS cu::X", "dos cu::F01");
    bind(2, "DOS cu::X", "DOS cu::Total");
    struct Curve : DataConnection {
        Curve() : DataConnection(kOwnerCurve2D) {}
        int CheckArgument() override { return 1; }
    } first, second;
    EXPECT_EQ(ImportConnection(first, page, {1, 1, 1, 1}, *frame), "");
    EXPECT_EQ(first.column(kFunctionRole), &view->table().column(2));
    EXPECT_EQ(first.array(kFunctionRole).at(4, 0), 7.0);
    // The record gives no error bar for this curve, so that role stays unbound and no error is
    // reported.
    EXPECT_FALSE(first.bound(kErrorBarRole));
    // A reference to no column stops the binding after the argument.
    EXPECT_EQ(ImportConnection(second, page, {2, 1, 1, 1}, *frame), "The reference DOS cu::Total names no column.");
    EXPECT_TRUE(second.bound(kArgumentRole));
    EXPECT_FALSE(second.bound(kFunctionRole));
}

// Checks on which side of the clicked edge the new row or column appears. The numbered cells in
// column 1 show which way the old rows moved.
TEST_F(TrevikTest, DoubleClicksAtRowButtonEdgesAndHeaderDividersInsert) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    frame->DataFrame(1)->resize(500, 400);
    for (int r = 0; r <= 10; ++r) view->table().column(1).set_cell(r, std::to_string(r));
    QHeaderView* rows = view->verticalHeader();
    const int top = rows->sectionViewportPosition(3);
    // One pixel below the upper edge of row 3 inserts before it: row 3 is now empty and the old 3
    // stands in row 4.
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, QPoint(10, top + 1));
    EXPECT_EQ(view->table().last_row(), 11);
    EXPECT_EQ(Cell(view, 1, 3), "");
    EXPECT_EQ(Cell(view, 1, 4), "3");
    // Measured again after the first insertion. Row 4 now holds the old 3, and a double-click near
    // its lower edge inserts behind it, which moves the old 4 from row 5 to row 6.
    const int bottom = rows->sectionViewportPosition(4) + rows->sectionSize(4);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, QPoint(10, bottom - 2));
    EXPECT_EQ(view->table().last_row(), 12);
    EXPECT_EQ(Cell(view, 1, 5), "");
    EXPECT_EQ(Cell(view, 1, 6), "4");

    QHeaderView* columns = view->horizontalHeader();
    // The header's signal is emitted directly, so no pixel position of the divider is needed.
    // Section 0 is column 1: the new column comes right behind it and "F 01" moves from place 2 to
    // place 3.
    emit columns->sectionHandleDoubleClicked(0);
    ASSERT_EQ(view->table().column_count(), 3);
    EXPECT_EQ(view->table().column(2).name(), "F 02");
    EXPECT_EQ(view->table().column(3).name(), "F 01");
}

// Sets everything a block has to carry, such as several numbers in a cell, text beyond ASCII, a
// changed column order, a width and a minimised window, and then requires load and store to give
// back the same bytes.
TEST_F(TrevikTest, AProjectIsSavedAndReopenedWithIdenticalBytes) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    view->table().column(2).set_cell(3, "1.5 2.5");
    view->table().column(1).set_cell(0, "\xce\xb1");
    view->InsertColumns(2);
    view->horizontalHeader()->moveSection(3, 0);  // the user drags a header
    view->horizontalHeader()->resizeSection(1, 90);
    // The two added columns make four. Moving visual section 3 to the front puts column 4 at
    // display place 1, while the columns keep their own numbers.
    EXPECT_EQ(view->table().column_at(1), 4);
    CDataFrm* second = frame->NewDataTable("");
    // The geometry is set before minimising, so the window has a normal place of its own to be
    // stored beside the minimised state.
    second->setGeometry(30, 40, 300, 200);
    second->showMinimized();
    const std::vector<std::uint8_t> first = StoreBlock();
    // Storing counts as saving: the changes above no longer mark the project as modified.
    EXPECT_EQ(IsSorvaneWndModified(), 0);

    RemoveSorvaneWnd();
    frame = Mount();
    platform::Archive in = platform::Archive::loading(first);
    LoadSorvaneWnd(in);
    // The load must use up exactly the bytes that were written, since a remainder would be read as
    // the start of whatever follows the block.
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(frame->Count(WindowKind::data_table), 2);
    EXPECT_EQ(frame->DataView(1)->table().column(2).cell(3), "1.5 2.5");
    EXPECT_EQ(frame->DataView(1)->horizontalHeader()->logicalIndex(0), 3);
    EXPECT_TRUE(frame->DataFrame(2)->isMinimized());
    EXPECT_EQ(StoreBlock(), first);
}

// A project saved on a large screen, opened in a main window of 800 by
// 600: the table's window, wholly or partly beyond the area's edge, comes
// inside and the project keeps the place it was saved at; one that lies
// inside keeps its place.
TEST_F(TrevikTest, WindowsOfAProjectFromALargerScreenComeInsideTheArea) {
    CTrevikFrame* frame = Mount();
    CMainFrame* main = app_->MainFrame();
    main->showNormal();
    main->resize(800, 600);
    // The area gets its new size only when the pending layout events have run, so they are
    // processed before the room is measured.
    QApplication::processEvents();
    QMdiArea* area = main->findChild<QMdiArea*>();
    const QRect room(QPoint(0, 0), area->viewport()->size());
    // The cases below rely on an area narrower than 800. In a larger one the first window, 1000
    // wide, might not need to shrink.
    ASSERT_LT(room.width(), 800);
    struct Case {
        const char* what;
        int left, top, width, height;
        bool moved;
    };
    // The first window is larger than the whole area, so it has to shrink as well as move. The
    // second starts 100 pixels before the right edge with a width of 300, so 200 pixels stick out.
    const Case cases[] = {
        {"wholly beyond", 1500, 900, 1000, 800, true},
        {"partly beyond the right", room.width() - 100, 40, 300, 200, true},
        {"inside", 30, 40, 300, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlacement placed;
        placed.left = c.left;
        placed.top = c.top;
        placed.right = c.left + c.width;
        placed.bottom = c.top + c.height;
        frame->DataFrame(1)->LoadPlacement(placed);
        QApplication::processEvents();
        const QRect now = frame->DataFrame(1)->geometry();
        EXPECT_TRUE(room.contains(now)) << now.x() << "," << now.y() << " " << now.width() << "x" << now.height();
        if (!c.moved) {
            EXPECT_EQ(now, QRect(c.left, c.top, c.width, c.height));
        }
        // The placement to be saved still has the old numbers. In the first case right stays 1500
        // + 1000 = 2500 although the window on screen is now narrower than 800, so saving on a
        // small screen does not change the project.
        const WindowPlacement stored = frame->DataFrame(1)->StorePlacement();
        EXPECT_EQ(stored.left, c.left);
        EXPECT_EQ(stored.right, c.left + c.width);
    }
}

// Each item of the block carries the digest of its record: bytes changed
// inside a table's numbers, or a length field inside the record, are named
// instead of opening as other data; a block of the form before the digests
// (version 3.0) still opens.
TEST_F(TrevikTest, ItemsCarryTheirDigestAndOldBlocksStillOpen) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    // Long, unusual digits, so that the search below finds this cell and not some other bytes of
    // the block.
    view->table().column(1).set_cell(0, "1.2345678901");
    view->table().column(2).set_cell(0, "9.8765432109");
    const std::vector<std::uint8_t> good = StoreBlock();
    const std::string numbers = "1.2345678901";
    const auto found = std::search(good.begin(), good.end(), numbers.begin(), numbers.end());
    ASSERT_NE(found, good.end());
    const auto at = static_cast<std::size_t>(found - good.begin());
    std::vector<std::uint8_t> xored = good;
    // Each byte of the number changes but its length does not. The block can still be read item by
    // item, and only the digest tells that the contents differ.
    for (std::size_t k = 0; k < numbers.size(); ++k) xored[at + k] ^= 0x5A;
    std::vector<std::uint8_t> length = good;
    // The text has 12 characters, and flipping the lowest bit of its length makes 13. Everything
    // behind it in the record would be read one byte off, and the message must still name the
    // digest and not some later reading error.
    length[at - 1] ^= 0x01;  // the cell's own length prefix
    for (const auto& [what, bytes] : {std::pair{"numbers", xored}, std::pair{"length", length}}) {
        RemoveSorvaneWnd();
        frame = Mount();
        platform::Archive in = platform::Archive::loading(bytes);
        try {
            LoadSorvaneWnd(in);
            ADD_FAILURE() << what << " loaded";
        } catch (const platform::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find("data table 1 (\"Data Table 01\"): its bytes in the scene workbench "
                                                     "block differ from those that were saved (content digest mismatch)"),
                      std::string::npos)
                << what << ": " << error.what();
        }
        // The start table of the fresh mount is gone too, so a refused block leaves no table at
        // all.
        EXPECT_EQ(frame->Count(WindowKind::data_table), 0) << what;
    }

    // The same table in the form of version 3.0, written item by item.
    RemoveSorvaneWnd();
    frame = Mount();
    // The undamaged block is loaded first so that the frame has a table and a placement from which
    // the older form can be written.
    platform::Archive source = platform::Archive::loading(good);
    LoadSorvaneWnd(source);
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);
    platform::Archive old = platform::Archive::storing();
    old << kPlainBlockVersion << static_cast<std::int32_t>(1);
    WriteDataTable(old, "Old Table", frame->DataFrame(1)->StorePlacement(), frame->DataView(1)->table(), BlockForm::plain);
    old << static_cast<std::int32_t>(1);
    // The data tables' count and second number are written above, so the loop starts at 1 and
    // gives each of the other kinds two zeros.
    for (int kind = 1; kind < kWindowKindCount; ++kind) old << static_cast<std::int32_t>(0) << static_cast<std::int32_t>(0);
    RemoveSorvaneWnd();
    frame = Mount();
    platform::Archive in = platform::Archive::loading(old.bytes());
    LoadSorvaneWnd(in);
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 1).name, "Old Table");
    EXPECT_EQ(frame->DataView(1)->table().column(2).cell(0), "9.8765432109");
}

// Both damaged blocks fail only after the first table could be read, so that table has to be taken
// away again together with its window and its explorer item.
TEST_F(TrevikTest, ADamagedBlockLeavesNothingHalfLoaded) {
    CTrevikFrame* frame = Mount();
    frame->NewDataTable("");
    frame->DataView(2)->InsertRowsAtEnd(5);
    const std::vector<std::uint8_t> good = StoreBlock();
    // Cut the block inside the second table, and claim a scene whose
    // record is missing.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 60);
    std::vector<std::uint8_t> scenes = good;
    // Behind the data tables the block ends with two 4-byte numbers for each of the four other
    // kinds, 32 bytes in all. The first of them is the count of scenes.
    const std::size_t scene_count = good.size() - 8 * 4;
    std::int32_t one = 1;
    std::memcpy(scenes.data() + scene_count, &one, 4);
    // A name with its length byte goes in right behind the changed count. The reader gets as far
    // as scene "abc" and then finds the old remaining counts where the scene's record should be.
    scenes.insert(scenes.begin() + static_cast<long>(scene_count) + 4, {3, 'a', 'b', 'c'});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    for (const Case& c : {Case{"truncated", cut, "data table 2 (\"Data Table 02\")"},
                          Case{"scene", scenes, "scene 1 (\"abc\")"}}) {
        RemoveSorvaneWnd();
        frame = Mount();
        platform::Archive in = platform::Archive::loading(c.bytes);
        try {
            LoadSorvaneWnd(in);
            ADD_FAILURE() << c.what << " loaded";
        } catch (const platform::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
        EXPECT_EQ(frame->Count(WindowKind::data_table), 0) << c.what;
        EXPECT_TRUE(app_->MainFrame()->GetMdiArea()->subWindowList().isEmpty()) << c.what;
        // The inner call gives the first branch, "Data Tables", and the outer one its first item,
        // which must be gone. The branches themselves stay, as the count of five below shows.
        EXPECT_EQ(frame->GetExplorer()->GetChildItem(frame->GetExplorer()->GetChildItem(node_)), nullptr) << c.what;
        EXPECT_EQ(RootTexts(frame->GetExplorer(), node_).size(), 5) << c.what;
    }
}

// A page whose record did not keep its bytes is left out and named; the
// tables and the other pages open and the project counts as changed.
TEST_F(TrevikTest, ADamagedPageIsNamedAndTheRestOfTheProjectOpens) {
    CTrevikFrame* frame = Mount();
    frame->DataView(1)->table().column(2).set_cell(3, "1.5");
    ASSERT_NE(frame->NewWindow(WindowKind::plot_page, "Bands page"), nullptr);
    ASSERT_NE(frame->NewWindow(WindowKind::plot_page, "DOS page"), nullptr);
    const std::vector<std::uint8_t> good = StoreBlock();
    const std::string name = "Bands page";
    const auto found = std::search(good.begin(), good.end(), name.begin(), name.end());
    ASSERT_NE(found, good.end());
    std::vector<std::uint8_t> bytes = good;
    // The changed byte lies well behind the name, so the name can still be read and the message
    // can tell which page was lost.
    bytes[static_cast<std::size_t>(found - good.begin()) + name.size() + 40] ^= 0x5A;  // inside the page's record

    RemoveSorvaneWnd();
    frame = Mount();
    prompt_.push_answer(PromptAnswer::ok);
    platform::Archive in = platform::Archive::loading(bytes);
    LoadSorvaneWnd(in);
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_NE(Asked().back().find("is damaged: in its scene workbench block plot page 1 (\"Bands page\") did not keep the "
                                  "bytes it was saved with and was not restored. The rest of the project was opened."),
              std::string::npos)
        << Asked().back();
    // The surviving page moves up: it was saved as the second plot page and is now number 1.
    ASSERT_EQ(frame->Count(WindowKind::plot_page), 1);
    EXPECT_EQ(frame->Entry(WindowKind::plot_page, 1).name, "DOS page");
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);
    EXPECT_EQ(frame->DataView(1)->table().column(2).cell(3), "1.5");
    // The loaded project no longer matches the saved one, so it must count as modified although
    // the user has done nothing yet.
    EXPECT_EQ(IsSorvaneWndModified(), 1);
}

TEST_F(TrevikTest, TheSameDataRecordTwiceGivesOneTableAndAUsersTableIsAskedFor) {
    CTrevikFrame* frame = Mount();
    glemmar::CImportData record;
    record.Name = "DOS cu";
    // The first number is the last row index and the second the count of columns. Cells are
    // addressed by a row from 0 and a column from 1, so 2 and 2 give rows 0 to 2.
    record.AllocateImportData(2, 2);
    record.ColumnKinds->SetVal(1, 1);
    record.ColumnKinds->SetVal(2, 2);
    record.ColumnTitles->SetVal(1, "Energy");
    record.ColumnTitles->SetVal(2, "Total");
    for (int r = 0; r <= 2; ++r) {
        record.Cells->SetVal(r, 1, std::to_string(r));
        record.Cells->SetVal(r, 2, std::to_string(10 * r));
    }
    // The event carries only the record's address. sendEvent delivers it before returning, so a
    // record on the stack lives long enough; a posted event would arrive too late for that.
    WindowMessageEvent message(glemmar::UM_IMPORT_DATA, reinterpret_cast<std::uintptr_t>(&record), 0);
    for (int twice = 0; twice < 2; ++twice) {
        QCoreApplication::sendEvent(frame, &message);
    }
    EXPECT_EQ(Asked(), std::vector<std::string>{});
    // The start table and one received table. The second message fills the table of the same name
    // again, without a question, because nobody has edited it.
    ASSERT_EQ(frame->Count(WindowKind::data_table), 2);
    CDataView* received = frame->DataView(2);
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 2).name, "DOS cu");
    EXPECT_EQ(received->table().column(1).name(), "Energy");
    EXPECT_EQ(Cell(received, 2, 2), "20");
    EXPECT_TRUE(frame->DataFrame(2)->isMinimized());

    // Edited by the user, the table is not replaced without a question.
    received->EndCellEdit(2, 0, "5");
    prompt_.push_answer(PromptAnswer::no);
    // Answered with no, the edited table keeps its 5 and the record opens as a further table with
    // a number added to its name.
    QCoreApplication::sendEvent(frame, &message);
    ASSERT_EQ(frame->Count(WindowKind::data_table), 3);
    EXPECT_EQ(Cell(received, 2, 0), "5");
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 3).name, "DOS cu (2)");
    prompt_.push_answer(PromptAnswer::yes);
    // Answered with yes, the same table is refilled in place: the count stays at 3, the view
    // pointer stays valid and row 0 is back to 10 * 0 = 0.
    QCoreApplication::sendEvent(frame, &message);
    EXPECT_EQ(frame->Count(WindowKind::data_table), 3);
    EXPECT_EQ(Cell(received, 2, 0), "0");

    // A page record becomes a plot page of its name.
    glemmar::CImportPage page;
    page.AllocateImportData(1, 1, 1, 1, 2, 1);
    page.PageNames->SetVal(1, "DOS page");
    WindowMessageEvent page_message(glemmar::UM_IMPORT_PAGE, reinterpret_cast<std::uintptr_t>(&page), 0);
    QCoreApplication::sendEvent(frame, &page_message);
    ASSERT_EQ(frame->Count(WindowKind::plot_page), 1);
    EXPECT_EQ(frame->Entry(WindowKind::plot_page, 1).name, "DOS page");

    // A record with a page the receiver cannot take is refused whole with
    // the reason, before any window is made: here the second page's graph
    // has a layer of no kind, and then a count that runs past the names.
    glemmar::CImportPage two;
    two.AllocateImportData(2, 1, 1, 0, 2, 0);
    two.PageNames->SetVal(1, "Fresh page");
    two.PageNames->SetVal(2, "Broken page");
    two.GraphCounts->SetVal(2, 1);
    two.RegionKinds->SetVal(1, 2, 1);
    two.LayerCounts->SetVal(1, 2, 1);
    // Layer 1 of graph 1 on page 2 gets kind 7. The first page is in order, and it must not open
    // either.
    two.LayerKinds->SetVal(1, 1, 2, 7);
    WindowMessageEvent two_message(glemmar::UM_IMPORT_PAGE, reinterpret_cast<std::uintptr_t>(&two), 0);
    // A new prompt object replaces the old one, so texts() below holds just the two refusals.
    // Asked() would not fit here, because it skips as many requests as were made at the start.
    prompt_ = platform::ScriptedPrompt{{PromptAnswer::ok, PromptAnswer::ok}};
    QCoreApplication::sendEvent(frame, &two_message);
    two.LayerKinds->SetVal(1, 1, 2, 1);
    // The kind was put right just above, so only the count is wrong now: 3 pages against names
    // allocated for 2.
    two.PageCount = 3;
    QCoreApplication::sendEvent(frame, &two_message);
    EXPECT_EQ(prompt_.texts(),
              (std::vector<std::string>{"The page 2 of the record could not be received: layer 1 of graph 1 is of kind 7, "
                                        "neither cartesian nor polar",
                                        "The page record's PageCount is 3, more than its PageNames hold."}));
    EXPECT_EQ(frame->Count(WindowKind::plot_page), 1);
}

// A received table comes minimised; a double-click on its item brings it
// back at the size a new table has, in the session and after the project
// was saved and reopened with the table still minimised.
TEST_F(TrevikTest, AReceivedTableRestoredByDoubleClickHasATablesSize) {
    CTrevikFrame* frame = Mount();
    // The start table's size is the measure for the received table, whatever size a new table has
    // on this system.
    const QSize made = frame->DataFrame(1)->size();
    glemmar::CImportData record;
    record.Name = "DOS cu";
    record.AllocateImportData(1, 1);
    record.ColumnKinds->SetVal(1, 1);
    record.ColumnTitles->SetVal(1, "Energy");
    for (int r = 0; r <= 1; ++r) record.Cells->SetVal(r, 1, std::to_string(r));
    WindowMessageEvent message(glemmar::UM_IMPORT_DATA, reinterpret_cast<std::uintptr_t>(&record), 0);
    QCoreApplication::sendEvent(frame, &message);
    // The first round checks the table in the running session, then saves and reopens. The second
    // round repeats the same checks on the loaded table and leaves before saving again.
    for (int reopened = 0; reopened < 2; ++reopened) {
        ASSERT_EQ(frame->Count(WindowKind::data_table), 2);
        ASSERT_TRUE(frame->DataFrame(2)->isMinimized()) << reopened;
        EXPECT_EQ(ProcessTreeMessages(1, frame->Entry(WindowKind::data_table, 2).item, nullptr), 1);
        EXPECT_FALSE(frame->DataFrame(2)->isMinimized()) << reopened;
        EXPECT_EQ(frame->DataFrame(2)->size(), made) << reopened;
        if (reopened == 1) break;
        // Minimised again, so the block stores that state together with the normal size, which the
        // next round has to bring back.
        frame->DataFrame(2)->showMinimized();
        const std::vector<std::uint8_t> bytes = StoreBlock();
        RemoveSorvaneWnd();
        frame = Mount();
        platform::Archive in = platform::Archive::loading(bytes);
        LoadSorvaneWnd(in);
    }
}

TEST_F(TrevikTest, ExplorerEventsRenameDragAndDrop) {
    CTrevikFrame* frame = Mount();
    glemmar::CExplorerTree* explorer = frame->GetExplorer();
    CDataView* view = frame->DataView(1);
    const HTREEITEM table = frame->Entry(WindowKind::data_table, 1).item;
    explorer->SetItemText(table, "Mine");
    // The explorer's text is changed before the message is sent. Code 4 only reports the change,
    // and the frame takes the new name from the item.
    EXPECT_EQ(ProcessTreeMessages(4, table, nullptr), 1);
    EXPECT_EQ(frame->Entry(WindowKind::data_table, 1).name, "Mine");
    EXPECT_EQ(frame->DataFrame(1)->windowTitle(), "Mine");

    const HTREEITEM x = view->ColumnItem(&view->table().column(1));
    const HTREEITEM f = view->ColumnItem(&view->table().column(2));
    ASSERT_NE(x, nullptr);
    explorer->SetItemText(f, "Total");
    ProcessTreeMessages(4, f, nullptr);
    EXPECT_EQ(view->table().column(2).name(), "Total");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Total");

    EXPECT_EQ(ProcessTreeMessages(5, x, nullptr), 1);
    // No curve is bound to this column, so the role changes without a question and no answer is
    // queued.
    view->SetRole(2, kRoleAuxiliary);
    // Code 5 gives 1 for the argument column above, but 0 for an auxiliary column and for the item
    // of the table itself.
    EXPECT_EQ(ProcessTreeMessages(5, f, nullptr), 0);
    EXPECT_EQ(ProcessTreeMessages(5, table, nullptr), 0);
    // (target, dragged): a column onto another table's column is refused.
    frame->NewDataTable("");
    const HTREEITEM other = frame->DataView(2)->ColumnItem(&frame->DataView(2)->table().column(1));
    EXPECT_EQ(ProcessTreeMessages(6, other, x), 0);
    EXPECT_EQ(ProcessTreeMessages(7, other, x), 0);
    // The roots and items outside the branch have no owner.
    EXPECT_EQ(frame->FindTreeItemOwner(explorer->GetParentItem(table)).index, -1);
    // The item of a column leads to the table window that owns it, here number 1.
    EXPECT_EQ(frame->FindTreeItemOwner(x).index, 1);
}

// Progress rows are numbered from 1 in the order they begin, and EndProgress returns how many are
// left.
TEST_F(TrevikTest, ProgressRowsAndStatusTexts) {
    CTrevikFrame* frame = Mount();
    QStatusBar* status = app_->MainFrame()->statusBar();
    EXPECT_EQ(frame->BeginProgress("Retrieving column", 0, 100000), 1);
    EXPECT_EQ(frame->BeginProgress("two", 0, 10), 2);
    EXPECT_EQ(frame->BeginProgress("three", 0, 10), 3);
    EXPECT_EQ(frame->GetProgressBar()->RowCount(), 3);
    frame->StepProgress(1, 70000);
    EXPECT_EQ(frame->GetProgressBar()->Bar(1)->value(), 70000);  // no 16-bit range
    // Ending row 1 also ends the rows begun after it, so three rows drop to none.
    EXPECT_EQ(frame->EndProgress(1), 0);
    EXPECT_EQ(frame->GetProgressBar()->RowCount(), 0);
    EXPECT_EQ(frame->BeginProgress("one", 0, 10), 1);
    EXPECT_EQ(frame->BeginProgress("two", 0, 10), 2);
    EXPECT_EQ(frame->EndProgress(2), 1);
    // There is no row 5. The call changes nothing and returns the one row still open.
    EXPECT_EQ(frame->EndProgress(5), 1);
    EXPECT_EQ(frame->EndProgress(1), 0);

    frame->BeginStatusMessage("Working");
    EXPECT_EQ(status->currentMessage(), "Working");
    frame->EndStatusMessage("Done");
    EXPECT_EQ(status->currentMessage(), "Done");
    // Mount sets the status pause to 0, so a short turn of the event loop is enough for the
    // closing text to disappear.
    QTest::qWait(20);
    EXPECT_EQ(status->currentMessage(), "");
    EXPECT_EQ(app_->MainFrame()->GetStatusText(), "For Help, press F1");
    // Qt gives null when no override cursor is set, so each cursor set for the message or the
    // progress rows has been taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The lock lies in the frame and not in the drawing object, which is why a frame is mounted even
// though both objects are made without a window.
TEST_F(TrevikTest, OneOpenGLDrawingAtATime) {
    Mount();
    COpenGLObject first(nullptr, nullptr, nullptr), second(nullptr, nullptr, nullptr);
    // An object made without a parent is its own scene.
    EXPECT_EQ(first.scene(), &first);
    {
        // The guard holds the lock until the closing brace. Within this block the other object is
        // refused, and after it the same call succeeds.
        GLDrawing drawing(first, nullptr);
        EXPECT_TRUE(drawing);
        EXPECT_EQ(second.BeginGL(nullptr), 0);
        EXPECT_EQ(second.EndGL(nullptr), 1);  // releases nothing it did not take
        EXPECT_TRUE(GetTrevikFrame()->GLBusy().IsTaken());
    }
    EXPECT_EQ(second.BeginGL(nullptr), 1);
    EXPECT_EQ(second.EndGL(nullptr), 1);
    EXPECT_FALSE(GetTrevikFrame()->GLBusy().IsTaken());
    EXPECT_EQ(COpenGLObject::FlipY(0, 300), 300);
}

// Whether a cell's shown text says what the cell holds: the text as it
// stands, "###" (cut wholly), or for each of its numbers either the same
// number or its own leading digits marked cut ("0.4…" for 0.45, "9.6…e-5"
// for 9.66e-5), separated as the cell separates them.  Empty when it does;
// otherwise what is wrong.
std::string ReadsBack(const std::string& cell, const QString& shown) {
    if (shown.toStdString() == cell) return "";
    // Only a text made up wholly of number signs counts as cut away. An empty text for a filled
    // cell goes on and fails at the count of numbers.
    if (!shown.isEmpty() && shown.count(QLatin1Char('#')) == shown.size()) return "";
    const auto split = [](const QString& text, QString& separator) {
        QStringList parts;
        QString part;
        for (QChar c : text) {
            if (c == ',' || c == ' ' || c == '\t') {
                if (!part.isEmpty()) parts << part;
                // Only a comma is recorded, while blanks and tabs leave the separator as it is.
                // Numbers set apart by blanks give an empty separator, so the later comparison
                // tells comma layouts from blank ones.
                if (separator.isEmpty() || c == ',') separator = c == ',' ? QStringLiteral(",") : separator;
                part.clear();
            } else {
                part += c;
            }
        }
        if (!part.isEmpty()) parts << part;
        return parts;
    };
    QString cell_separator, shown_separator;
    const QStringList stored = split(QString::fromStdString(cell).replace('D', 'e').replace('d', 'e'), cell_separator);
    const QStringList parts = split(shown, shown_separator);
    // From here on both lists have the same length, which the loop needs because it uses one index
    // for both.
    if (stored.size() != parts.size()) return "another count of numbers";
    if (stored.size() > 1 && cell_separator != shown_separator) return "another layout";
    for (qsizetype k = 0; k < parts.size(); ++k) {
        bool read = false;
        const double value = stored[k].toDouble(&read);
        if (!read) return "a cell that is not numbers rewritten";
        const qsizetype cut = parts[k].indexOf(QChar(0x2026));
        if (cut < 0) {
            // Without a cut mark the shown number must give exactly the same double. Another
            // spelling is allowed, such as 4.5e-12 for 4.5E-012, but rounding is not.
            if (parts[k].toDouble(&read) != value || !read) return parts[k].toStdString() + " is another number";
            continue;
        }
        // The digits before the mark are the value's own leading digits in
        // their place: the value lies between them and them plus one unit
        // of the last digit shown.
        const QString mantissa = parts[k].left(cut), tail = parts[k].mid(cut + 1);
        const double low = (mantissa + tail).toDouble(&read);
        if (!read) return parts[k].toStdString() + " does not read";
        QString digits = mantissa;
        const qsizetype point = digits.indexOf('.');
        const int decimals = point < 0 ? 0 : static_cast<int>(digits.size() - point - 1);
        // The tail begins with the letter e, which is skipped to read the exponent. Without a tail
        // the exponent is 0.
        const int exponent = tail.isEmpty() ? 0 : tail.mid(1).toInt();
        // For "9.6…e-5" there is one decimal and the exponent is -5, so the unit is 1e-6 and the
        // value must lie from 9.6e-5 up to 9.7e-5. 9.66e-5 does.
        const double unit = std::pow(10.0, exponent - decimals);
        // Magnitudes are compared so that negative numbers follow the same rule, and the small
        // factor allows for rounding in the sum. The sign is checked by its bit, because -0 and 0
        // compare as equal. Digits cut before the decimal point fail: 12… has the unit 1 and
        // cannot stand for 123456.
        if (!(std::fabs(value) >= std::fabs(low) && std::fabs(value) < std::fabs(low) + unit * 1.0000001) ||
            std::signbit(value) != std::signbit(low))
            return parts[k].toStdString() + " is not the start of " + stored[k].toStdString();
    }
    return "";
}

// Cells at the width a new column has and narrower: each shows its number
// whole, or its own leading digits marked cut, or "###", never a rounded
// or cut-off other number; a cell of several numbers keeps its separators;
// the no-value marker shows as nothing.
TEST_F(TrevikTest, CellsShowTheNumbersTheyHoldOrMarkThemCut) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    const std::vector<std::string> cells{
        "0.45,0.45,0.45", "0.05,0.05,0.05", "0.45   0.45   0.45", "4.5e-12", "9.66e-5", "2.39843793477179e-02",
        "1e-300", "1.0e300", "-1.7976931348623157e308", "-4.94e-324", "-123456789.123456", "0.000012345678",
        "1.000000000000000E-018", "9.661234567890123E-005", "0.1000000000000000D-17", "1", "-0.5", "",
    };
    // The new rows go behind the last one. There is one for each sample and one more, so the
    // sample rows and the marker row all exist.
    view->table().InsertRows(view->table().last_row() + 1, static_cast<int>(cells.size()) + 1);
    for (std::size_t r = 0; r < cells.size(); ++r) view->table().column(2).set_cell(static_cast<int>(r), cells[r]);
    const int marker_row = static_cast<int>(cells.size());
    view->table().column(2).set_cell(marker_row, "1111222000000.0");  // the no-value marker an import writes
    // The cells were written straight into the table, past the view, so the view has to be told.
    // The column also keeps its starting width this way, which the next check confirms before the
    // narrow cases run.
    view->TableChanged();
    ASSERT_EQ(view->table().column(2).width(), kNewColumnWidth);
    frame->DataFrame(1)->showNormal();
    frame->DataFrame(1)->resize(400, 600);
    QApplication::processEvents();
    const QFontMetrics metrics = view->viewport()->fontMetrics();
    bool some_cut = false, some_whole = false;
    for (const int width : {kNewColumnWidth, 34, 200}) {
        SCOPED_TRACE(width);
        view->horizontalHeader()->resizeSection(1, width);
        QApplication::processEvents();
        for (std::size_t r = 0; r < cells.size(); ++r) {
            SCOPED_TRACE(cells[r]);
            const QString shown = view->ShownCellText(2, static_cast<int>(r));
            const QRect room = CellDelegate::TextRoom(view->visualRect(view->model()->index(static_cast<int>(r), 1)));
            EXPECT_LE(metrics.horizontalAdvance(shown), room.width()) << shown.toStdString();
            EXPECT_EQ(ReadsBack(cells[r], shown), "") << shown.toStdString();
            some_cut = some_cut || shown.contains(QChar(0x2026));
            some_whole = some_whole || (!cells[r].empty() && shown.toStdString() == cells[r]);
        }
        EXPECT_EQ(view->ShownCellText(2, marker_row), "");
    }
    // Number signs in every cell would pass all the checks in the loop. This makes sure that some
    // cells were really cut and some shown whole.
    EXPECT_TRUE(some_cut && some_whole);
    // Where room is short the cut keeps the digits of the value itself.
    view->horizontalHeader()->resizeSection(1, kNewColumnWidth);
    QApplication::processEvents();
    // Row 3 holds 4.5e-12. A text starting with 4e would be a different number with nothing to
    // mark it.
    EXPECT_FALSE(view->ShownCellText(2, 3).startsWith("4e")) << view->ShownCellText(2, 3).toStdString();
    // A number typed into a new table widens its column to show whole.
    view->EndCellEdit(1, 0, "4.5e-12");
    QApplication::processEvents();
    EXPECT_EQ(view->ShownCellText(1, 0), "4.5e-12");
    EXPECT_GT(view->horizontalHeader()->sectionSize(0), kNewColumnWidth);
    // A text that is no number ends in an ellipsis where it is cut.
    view->table().column(2).set_cell(0, "a long remark about the data");
    EXPECT_TRUE(view->ShownCellText(2, 0).endsWith(QChar(0x2026))) << view->ShownCellText(2, 0).toStdString();
    // The sample is put back so that the table holds numbers again when the picture is taken. The
    // picture is saved only if the variable is set, and the test does not depend on it.
    view->table().column(2).set_cell(0, cells[0]);
    if (const char* shots = std::getenv("TREVIK_TABLE_SHOT")) view->grab().save(QString::fromLocal8Bit(shots));
}

// A handed-over table's columns widen for their numbers: 4.5e-12 shows
// whole, not as "4e-12"; a long number shows six significant digits; a
// column of short numbers keeps the new column's width.
TEST_F(TrevikTest, HandedOverColumnsShowTheirDigits) {
    CTrevikFrame* frame = Mount();
    CDataView* view = frame->DataView(1);
    glemmar::CImportData record;
    record.Name = "Spectral";
    record.AllocateImportData(1, 2);
    record.ColumnKinds->SetVal(1, glemmar::kImportArgument);
    record.ColumnKinds->SetVal(2, glemmar::kImportFunction);
    record.ColumnTitles->SetVal(1, "n");
    record.ColumnTitles->SetVal(2, "Im G");
    record.Cells->SetVal(0, 1, "1");
    record.Cells->SetVal(1, 1, "2");
    record.Cells->SetVal(0, 2, "4.5e-12");
    record.Cells->SetVal(1, 2, "-3.13912345678901e-02");
    // The record goes to the view directly, without a window message, so this covers only the
    // filling of the table and the widths of its columns.
    view->ImportData(record);
    frame->DataFrame(1)->showNormal();
    frame->DataFrame(1)->resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(view->table().column(1).width(), kNewColumnWidth);
    EXPECT_EQ(view->ShownCellText(2, 0), "4.5e-12");
    const QString shown = view->ShownCellText(2, 1);
    // Both spellings of the value are accepted, with or without an exponent. What counts is that
    // its first six digits, 3.13912, can be seen.
    EXPECT_TRUE(shown.startsWith("-0.0313912") || shown.startsWith("-3.13912")) << shown.toStdString();
    // The width kept in the table and the width of the header section must agree, since the column
    // was widened for its contents and not by hand.
    EXPECT_EQ(view->horizontalHeader()->sectionSize(1), view->table().column(2).width());
}

// The import dialog with its row and column counts left empty reads the
// whole file, passing comment lines by, and the table shows no marker.
TEST_F(TrevikTest, ImportWithEmptyCountsReadsTheWholeFile) {
    CTrevikFrame* frame = Mount();
    const fs::path file = work_ / "dos.dat";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the dialog opens it. Two of its five lines are comments, one of them between the
    // numbers.
    std::ofstream(file) << "# E  DOS  IDOS\n-1.0 0.5 0.0\n# the Fermi level\n0.0 1.5 0.5\n1.0 0.25 2.0\n";
    CImportTableDlg dialog(file.string(), frame->DataView(1));
    dialog.rows_edit()->clear();
    dialog.columns_edit()->clear();
    const std::size_t asked = Asked().size();
    dialog.ImportNow();
    // The text behind the check is evaluated only when the check fails. There is then at least one
    // new question, so back() has something to return.
    EXPECT_EQ(Asked().size(), asked) << Asked().back();
    ASSERT_EQ(dialog.result().error, "");
    CDataView* view = frame->DataView(1);
    view->ImportTable(dialog.result());
    EXPECT_EQ(view->table().column_count(), 3);
    EXPECT_EQ(view->table().last_row(), 2);
    EXPECT_EQ(Cell(view, 3, 2), "2.0   ");
    // A no-value marker is shown as an empty text, so an empty cell here would mean that a number
    // was missed.
    for (int r = 0; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_FALSE(view->ShownCellText(c, r).isEmpty()) << r << "," << c;
}

TEST_F(TrevikTest, TheMoreDialogCountsOneForAnEmptyEdit) {
    CMoreColumnsDlg dialog;
    EXPECT_EQ(dialog.edit()->text(), "0");
    dialog.edit()->clear();
    EXPECT_EQ(dialog.count(), 1);
    QTest::keyClicks(dialog.edit(), "7");
    EXPECT_EQ(dialog.count(), 7);
}

// The base class calls Customise during SetUp, before the application is created, so these values
// are in the profile when the frame reads it.
class CustomisedTest : public TrevikTest {
    void Customise(platform::ui::ProfileSettings& settings) override {
        settings.WriteProfileInt("CustomizeData", "CreateData", 7);
        settings.WriteProfileInt("CustomizeData", "nCols", 4);
        settings.WriteProfileInt("CustomizeData", "nRows", 3);
        settings.WriteProfileInt("CustomizeData", "clrCellR", 300);
    }
};

TEST_F(CustomisedTest, TheProfileGivesTheDefaultsAndIsWrittenBack) {
    CTrevikFrame* frame = Mount();
    ASSERT_EQ(frame->Count(WindowKind::data_table), 1);  // 7 is no flag: the default stays
    EXPECT_EQ(frame->DataView(1)->table().column_count(), 4);
    // nRows is the last row index and not a count: 3 gives the rows 0 to 3.
    EXPECT_EQ(frame->DataView(1)->table().last_row(), 3);
    // Only the red part was set. 300 does not fit into a byte and keeps its low eight bits, 300 -
    // 256 = 44, while green and blue keep their defaults.
    EXPECT_EQ(frame->GetDataCustom().clrCell, glemmar::RGB(44, 0, 128));
    EXPECT_EQ(frame->GetDataCustom().clrRows, glemmar::RGB(0, 128, 0));
    // Removing the workbench writes the settings back, so the profile is read only after this.
    // TearDown calls the function once more with nothing mounted.
    RemoveSorvaneWnd();
    platform::ui::ProfileSettings settings;
    // The 7 has been replaced by the default that was in use, so the written profile holds a valid
    // flag again.
    EXPECT_EQ(settings.GetProfileInt("CustomizeData", "CreateData", -1), 1);
    EXPECT_EQ(settings.GetProfileInt("CustomizeScene", "VideoCard", -1), 1);
    EXPECT_EQ(settings.GetProfileInt("CustomizePage", "clrAliglR", -1), 255);

    // The data page: no change writes nothing, a change saves the section.
    CDataCustom record;
    CCustomizeDataGeneralPage page(record, 1);
    page.OnInitDialog();
    EXPECT_EQ(page.edit(7447)->text(), "4");
    EXPECT_TRUE(page.ApplyChanges());
    page.check(9020)->setChecked(false);
    page.edit(7449)->clear();  // an empty edit keeps the value
    // The change is noted in the record as soon as the box is switched, before ApplyChanges stores
    // it.
    EXPECT_EQ(record.PageFlag(1), 1);
    EXPECT_TRUE(page.ApplyChanges());
    EXPECT_EQ(record.CreateData, 0);
    EXPECT_EQ(record.nRows, 3);
    EXPECT_EQ(platform::ui::ProfileSettings().GetProfileInt("CustomizeData", "CreateData", -1), 0);

    // A start-up size no table can hold leaves the default.
    platform::ui::ProfileSettings().WriteProfileInt("CustomizeData", "nRows", 2147483647);
    // The constructor reads the profile itself. The oversized value is dropped for the default of
    // 10 and not cut down to some largest size.
    EXPECT_EQ(CDataCustom().nRows, 10);
}

}  // namespace
}  // namespace trevik::test
