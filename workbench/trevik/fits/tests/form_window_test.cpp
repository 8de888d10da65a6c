// Form windows driven as a user does: the target chosen, the expression
// typed, Apply and Undo clicked; grid mode; variable triggers; the project.

#include <QHeaderView>
#include <QMenu>

#include "fits_bar.h"
#include "fits_fixture.h"
#include "fits_window.h"
#include "popup_menu.h"

namespace trevik::test {
namespace {

// Copies the cells of one column by its 1-based number: 1 is X, 2 is F 01 and 3 is F 02 in the
// project's table. Header sections and model indexes count from 0, so the same F 02 is 2 there.
std::vector<std::string> Column(CDataView* view, int index) { return view->table().column(index).cells(); }

// The expected numbers rest on the project's five rows: X holds 0 to 4 and F 01 holds 0, 1, 4, 9,
// 16. The steps build on each other, since each Apply starts from the column the step before left.
TEST_F(FitsTest, FormFillsAColumnFromTwoOthersAndUndoes) {
    CTrevikFrame* frame = MountWithProject();
    CDataView* table = Table(frame);
    CFormGNFrm* form = NewForm(frame);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(frame->Entry(WindowKind::form, 1).name, "Form 01");
    CFormGNBar* bar = form->form_bar();
    // A new form: both "all" boxes ticked, Undo disabled, the bar's items
    // under the window's item.
    EXPECT_TRUE(bar->all_rows_box()->isChecked());
    EXPECT_FALSE(bar->undo_button()->isEnabled());
    EXPECT_EQ(TreeText(bar->item(1)), "Apply General Transformation");

    Choose(bar->target_list(), "Data Table 01::F 02");
    // Blanks inside the parentheses do not count as part of the column name. In row 2 this gives 2
    // + 2*4 = 10.
    Type(form->view()->editor(), "col(X) + 2*col( F 01 )");
    // Clears the modified flag first, so that the 1 expected further down can only come from
    // Apply.
    frame->SetModified(0);
    // The answer has to be queued before the click, because the message box is asked and answered
    // while the click is being handled.
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    EXPECT_EQ(Asked().back(), "Applied.");
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "3.0", "10.0", "21.0", "36.0"}));
    // Reads the same cell through the Qt model, to show that the view presents the new values and
    // not only that the table holds them. Row 2, column 2 counts from 0, so this is the third row
    // of F 02.
    EXPECT_EQ(table->model_of().data(table->model_of().index(2, 2), Qt::DisplayRole).toString(), "10.0");
    EXPECT_TRUE(bar->undo_button()->isEnabled());
    EXPECT_EQ(frame->IsModified(), 1);

    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    EXPECT_EQ(Asked().back(), "Undone.");
    // Undo brings back what stood there before Apply, which was five empty cells and not zeros.
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));
    EXPECT_FALSE(bar->undo_button()->isEnabled());

    // A failed Apply says why and leaves the column; Undo stays disabled.
    form->view()->editor()->setPlainText("col(X) +");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    EXPECT_EQ(Asked().back(), "Error in transformation. Returned Message is\nExpression was not evaluated. Check syntax.");
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));
    EXPECT_FALSE(bar->undo_button()->isEnabled());

    // Ranges: rows 1..2 only, after unticking "all rows".
    form->view()->editor()->setPlainText("irow");
    Click(bar->all_rows_box());
    EXPECT_TRUE(bar->range_edit(0)->isEnabled());
    bar->range_edit(0)->SetText("1");
    bar->range_edit(1)->SetText("2");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    // Both ends of the range are included and rows count from 0, as irow does: rows 1 and 2
    // receive 1.0 and 2.0, and the rows outside the range keep their empty cells.
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"", "1.0", "2.0", "", ""}));
}

// Reaches the form from the table instead of from the frame: the column selected by the header
// click becomes the form's target, so Apply is ready without a choice in the target list.
TEST_F(FitsTest, SetColumnValuesOpensAFormOnTheColumn) {
    CTrevikFrame* frame = MountWithProject();
    CDataView* table = Table(frame);
    // The user clicks the header of F 02 and asks to set its values.
    QHeaderView* header = table->horizontalHeader();
    // The click needs viewport coordinates, hence sectionViewportPosition, and lands in the middle
    // of the section, away from the edges where a header takes a press as the start of a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    table->OnCmdMsg(ID_SET_COLUMN_VALUES, nullptr);
    ASSERT_EQ(frame->Count(WindowKind::form), 1);
    auto* form = static_cast<CFormGNFrm*>(frame->Entry(WindowKind::form, 1).frame.data());
    CFormGNBar* bar = form->form_bar();
    EXPECT_EQ(bar->target_list()->currentText(), "Data Table 01::F 02");
    EXPECT_TRUE(bar->apply_button()->isEnabled());
    // A bare column name reads the default table.
    Type(form->view()->editor(), "col(f 01) - irow");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    // Names match without regard to case, so f 01 finds F 01. Row 3 gives 9 - 3 = 6, which also
    // shows that irow starts at 0.
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "0.0", "2.0", "6.0", "12.0"}));
}

// Follows the grid controls as the target moves between a function column and the argument column
// X: only X lets a kind be ticked, and a ticked kind takes the expression's place until it is
// unticked.
TEST_F(FitsTest, GridModeOnlyForArgumentColumns) {
    CTrevikFrame* frame = MountWithProject();
    CDataView* table = Table(frame);
    CFormGNFrm* form = NewForm(frame);
    CFormGNBar* bar = form->form_bar();
    CGridGNBar* grid = form->grid_bar();
    // A new window: 10 in every "# of points:", no kind, every field off.
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(grid->points(d)->Text(), "10");
        EXPECT_FALSE(grid->kind_box(d)->isChecked());
        EXPECT_FALSE(grid->points(d)->isEnabled());
    }
    Choose(bar->target_list(), "Data Table 01::F 01");
    EXPECT_FALSE(grid->kind_box(0)->isEnabled());
    Choose(bar->target_list(), "Data Table 01::X");
    // Stops the test here on failure, since clicks on a disabled box change nothing and the later
    // expectations would mean little.
    ASSERT_TRUE(grid->kind_box(0)->isEnabled());
    Click(grid->kind_box(0));
    Click(grid->kind_box(1));  // ticking 2D clears 1D
    EXPECT_FALSE(grid->kind_box(0)->isChecked());
    EXPECT_TRUE(grid->points(1)->isEnabled());
    EXPECT_FALSE(grid->points(2)->isEnabled());
    // Unticks 2D and then ticks 1D, so the Apply below runs with one dimension and reads only the
    // fields of index 0.
    Click(grid->kind_box(1));
    Click(grid->kind_box(0));
    EXPECT_FALSE(form->view()->editor()->isEnabled());
    EXPECT_FALSE(bar->all_rows_box()->isEnabled());
    grid->points(0)->SetText("4");
    grid->minimum(0)->setText("0");
    grid->maximum(0)->setText("1");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    // The number of points counts intervals: 4 between 0 and 1 gives a step of 0.25 and five
    // values, both ends included.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "0.25", "0.5", "0.75", "1.0"}));
    // Leaving grid mode gives the expression back.
    Click(grid->kind_box(0));
    EXPECT_TRUE(form->view()->editor()->isEnabled());
    Choose(bar->target_list(), "Data Table 01::F 01");
    EXPECT_FALSE(grid->kind_box(0)->isEnabled());
}

// Uses the function stub's run counter and the number of boxes asked to tell a silent reapply from
// none at all. The stub's ext returns ten times its argument, so with a = 2 the row where X is 3
// gives 60.
TEST_F(FitsTest, VariableChangesReapplyOnlyAfterTheUsersApply) {
    variables_.values = {{"a", "2"}};
    CTrevikFrame* frame = MountWithProject();
    CDataView* table = Table(frame);
    CFormGNFrm* form = NewForm(frame);
    CFormGNBar* bar = form->form_bar();
    Choose(bar->target_list(), "Data Table 01::F 02");
    form->view()->editor()->setPlainText("ext(col(x)) * A");
    // Not applied yet: a variable change runs nothing.
    frame->ChangeVariables("a");
    EXPECT_EQ(functions_.runs, 0);
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));

    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "20.0", "40.0", "60.0", "80.0"}));
    // The function runs once for each of the five rows, so a second pass would raise the counter
    // to 10.
    EXPECT_EQ(functions_.runs, 5);
    // A change of a variable it uses applies it again without a box; one it
    // does not use leaves it.
    const std::size_t asked = Asked().size();
    // The value of a changes here too, but only b is announced first. The counter staying at 5
    // shows that the announced name decides, not a comparison of values.
    variables_.values = {{"a", "3"}, {"b", "7"}};
    frame->ChangeVariables("b");
    EXPECT_EQ(functions_.runs, 5);
    // The announced name is matched without its surrounding blanks and without regard to case.
    frame->ChangeVariables(" A ");
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "30.0", "60.0", "90.0", "120.0"}));
    EXPECT_EQ(Asked().size(), asked);
    // Undo still takes back the user's own Apply.
    ASSERT_TRUE(bar->undo_button()->isEnabled());
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    EXPECT_EQ(Asked().back(), "Undone.");
    // Empty cells, not 0, 20, 40 and so on: the reapply did not replace the undo copy taken at the
    // user's Apply.
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));

    // In grid mode a variable change rewrites the grid and keeps the undo
    // of the user's last change.
    Choose(bar->target_list(), "Data Table 01::X");
    Click(form->grid_bar()->kind_box(0));
    form->grid_bar()->points(0)->SetText("2");
    form->grid_bar()->minimum(0)->setText("0");
    form->grid_bar()->maximum(0)->setText("4");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    // Two intervals fill three rows; the rows of X beyond the grid are emptied and do not keep
    // their old 3.0 and 4.0.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "2.0", "4.0", "", ""}));
    // Spoils one cell behind the form's back, because a rewritten grid would otherwise look the
    // same as an untouched one.
    table->table().column(1).set_cell(0, "9");
    frame->ChangeVariables("a");
    EXPECT_EQ(Column(table, 1)[0], "0.0");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    // Undo returns the column as it was before the user's Apply, including the two rows the grid
    // had emptied; the 9 written in between does not come back.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "1.0", "2.0", "3.0", "4.0"}));
}

// Picks the entry of the next popup menu that has this text.
void ChooseInMenus(const char* text) {
    // The text must match the action's text exactly, ampersand included. The chooser keeps only
    // the pointer, so the text has to live as long as the chooser; string literals do.
    SetPopupChooser([text](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == QString::fromUtf8(text)) return action->data().toInt();
        // A menu without such an entry yields 0 in place of a command number.
        return 0;
    });
}

TEST_F(FitsTest, ExplorerItemsOfFormAndFitsWindows) {
    CTrevikFrame* frame = MountWithProject();
    CDataView* table = Table(frame);
    CFormGNFrm* form = NewForm(frame);
    CFormGNBar* bar = form->form_bar();
    Choose(bar->target_list(), "Data Table 01::F 02");
    form->view()->editor()->setPlainText("2*col(F 01)");

    // The form bar's three items: a hint, Apply and Undo after a question.
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, bar->item(0), nullptr);
    EXPECT_EQ(Asked().back(), "Double click on to Apply/Undo buttons to perform the transformation");
    prompt_.push_answer(PromptAnswer::no);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, bar->item(1), nullptr);
    EXPECT_EQ(Asked().back(), "Apply Now?");
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));
    // Two answers, used in order: yes for the question and ok for the report that follows. After a
    // no there is no report, so one answer was enough above.
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, bar->item(1), nullptr);
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "2.0", "8.0", "18.0", "32.0"}));
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, bar->item(2), nullptr);
    // The report of the undo is the last box, so the question is the one before it.
    EXPECT_EQ(Asked()[Asked().size() - 2], "Undo Now?");
    EXPECT_EQ(Column(table, 3), std::vector<std::string>(5, ""));

    // The windows' own items: Properties from the menu and from a selection.
    ChooseInMenus("P&roperties...");
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, form->view()->tree_item(), nullptr);
    EXPECT_EQ(Asked().back(), "Form Window to perform GENERAL transformations between columns.");
    frame->OnCmdMsg(ID_NEW_FITS, nullptr);
    ASSERT_EQ(frame->Count(WindowKind::fits), 1);
    auto* fits = static_cast<CFitsGNFrm*>(frame->Entry(WindowKind::fits, 1).frame.data());
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, fits->view()->tree_item(), nullptr);
    EXPECT_EQ(Asked().back(), "Fits Window to perform curve fits.");
    EXPECT_EQ(TreeText(fits->fits_bar()->item(0)), "Performs Curve Interpolations, etc.");

    // Delete from the menu closes the window after the question.
    ChooseInMenus("&Delete");
    prompt_.push_answer(PromptAnswer::no);
    ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, fits->view()->tree_item(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(Asked().back(), "Closing this window will also remove all its content. Continue?");
    ASSERT_EQ(frame->Count(WindowKind::fits), 1);
    prompt_.push_answer(PromptAnswer::yes);
    ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, fits->view()->tree_item(), nullptr);
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions pending when no event loop is running, so they are
    // sent explicitly before counting. The fits pointer must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->Count(WindowKind::fits), 0);
    // The chooser is not held by the fixture, so it is taken out here to keep it from answering
    // menus opened later.
    SetPopupChooser({});
}

TEST_F(FitsTest, FormsStoreAndReopenByteIdentically) {
    CTrevikFrame* frame = MountWithProject();
    // Called only for its effect: the table has to be there before its column can be chosen as a
    // target.
    Table(frame);
    CFormGNFrm* form = NewForm(frame);
    CFormGNBar* bar = form->form_bar();
    Choose(bar->target_list(), "Data Table 01::F 02");
    form->view()->editor()->setPlainText("ext(col(x))");
    Click(bar->all_data_box());
    bar->range_edit(2)->SetText("1");
    bar->range_edit(3)->SetText("2");
    // Text that is no number must come back unchanged, which shows that the field is stored as
    // typed.
    form->grid_bar()->minimum(0)->setText("not a number");
    form->setGeometry(20, 30, 600, 400);
    const std::vector<std::uint8_t> stored = StoreBlock();

    // Ends the first mount, so the old frame, form and bar pointers are no longer valid; frame and
    // form are fetched anew below.
    RemoveSorvaneWnd();
    frame = MountWithProject();
    platform::Archive in = platform::Archive::loading(stored);
    LoadSorvaneWnd(in);
    ASSERT_EQ(frame->Count(WindowKind::form), 1);
    form = static_cast<CFormGNFrm*>(frame->Entry(WindowKind::form, 1).frame.data());
    EXPECT_EQ(form->view()->editor()->Expression(), "ext(col(x))");
    EXPECT_EQ(form->form_bar()->target(), "Data Table 01::F 02");
    EXPECT_EQ(form->form_bar()->target_list()->currentText(), "Data Table 01::F 02");
    EXPECT_FALSE(form->form_bar()->all_data_box()->isChecked());
    EXPECT_EQ(form->form_bar()->range_edit(3)->Text(), "2");
    EXPECT_EQ(form->grid_bar()->minimum(0)->text(), "not a number");
    // Storing the loaded project again compares the whole block, which also covers stored settings
    // not checked one by one above.
    EXPECT_EQ(StoreBlock(), stored);
    // The loaded form runs nothing of itself.
    frame->ChangeVariables("x");
    EXPECT_EQ(functions_.runs, 0);
    // Had the loaded form applied itself, this cell would read 10.0, as X is 1 in row 1.
    EXPECT_EQ(frame->DataView(1)->table().column(3).cell(1), "");

    // Closing asks; No keeps the window.
    prompt_.push_answer(PromptAnswer::no);
    form->close();
    EXPECT_EQ(frame->Count(WindowKind::form), 1);
}

}  // namespace
}  // namespace trevik::test
