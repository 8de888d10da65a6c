// Form windows driven as a user does: the target chosen, the expression
// typed, Apply and Undo clicked; grid mode; variable triggers; the project.

#include "fits_fixture.h"

namespace trevik::test {
namespace {

std::vector<std::string> Column(CDataView* view, int index) { return view->table().column(index).cells(); }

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
    Type(form->view()->editor(), "col(X) + 2*col( F 01 )");
    frame->SetModified(0);
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    EXPECT_EQ(Asked().back(), "Applied.");
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "3.0", "10.0", "21.0", "36.0"}));
    EXPECT_EQ(table->model_of().data(table->model_of().index(2, 2), Qt::DisplayRole).toString(), "10.0");
    EXPECT_TRUE(bar->undo_button()->isEnabled());
    EXPECT_EQ(frame->IsModified(), 1);

    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    EXPECT_EQ(Asked().back(), "Undone.");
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
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"", "1.0", "2.0", "", ""}));
}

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
    ASSERT_TRUE(grid->kind_box(0)->isEnabled());
    Click(grid->kind_box(0));
    Click(grid->kind_box(1));  // ticking 2D clears 1D
    EXPECT_FALSE(grid->kind_box(0)->isChecked());
    EXPECT_TRUE(grid->points(1)->isEnabled());
    EXPECT_FALSE(grid->points(2)->isEnabled());
    Click(grid->kind_box(1));
    Click(grid->kind_box(0));
    EXPECT_FALSE(form->view()->editor()->isEnabled());
    EXPECT_FALSE(bar->all_rows_box()->isEnabled());
    grid->points(0)->SetText("4");
    grid->minimum(0)->setText("0");
    grid->maximum(0)->setText("1");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->apply_button());
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "0.25", "0.5", "0.75", "1.0"}));
    // Leaving grid mode gives the expression back.
    Click(grid->kind_box(0));
    EXPECT_TRUE(form->view()->editor()->isEnabled());
    Choose(bar->target_list(), "Data Table 01::F 01");
    EXPECT_FALSE(grid->kind_box(0)->isEnabled());
}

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
    EXPECT_EQ(functions_.runs, 5);
    // A change of a variable it uses applies it again without a box; one it
    // does not use leaves it.
    const std::size_t asked = Asked().size();
    variables_.values = {{"a", "3"}, {"b", "7"}};
    frame->ChangeVariables("b");
    EXPECT_EQ(functions_.runs, 5);
    frame->ChangeVariables(" A ");
    EXPECT_EQ(Column(table, 3), (std::vector<std::string>{"0.0", "30.0", "60.0", "90.0", "120.0"}));
    EXPECT_EQ(Asked().size(), asked);
    // Undo still takes back the user's own Apply.
    ASSERT_TRUE(bar->undo_button()->isEnabled());
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    EXPECT_EQ(Asked().back(), "Undone.");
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
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "2.0", "4.0", "", ""}));
    table->table().column(1).set_cell(0, "9");
    frame->ChangeVariables("a");
    EXPECT_EQ(Column(table, 1)[0], "0.0");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->undo_button());
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0.0", "1.0", "2.0", "3.0", "4.0"}));
}

TEST_F(FitsTest, FormsStoreAndReopenByteIdentically) {
    CTrevikFrame* frame = MountWithProject();
    Table(frame);
    CFormGNFrm* form = NewForm(frame);
    CFormGNBar* bar = form->form_bar();
    Choose(bar->target_list(), "Data Table 01::F 02");
    form->view()->editor()->setPlainText("ext(col(x))");
    Click(bar->all_data_box());
    bar->range_edit(2)->SetText("1");
    bar->range_edit(3)->SetText("2");
    form->grid_bar()->minimum(0)->setText("not a number");
    form->setGeometry(20, 30, 600, 400);
    const std::vector<std::uint8_t> stored = StoreBlock();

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
    EXPECT_EQ(StoreBlock(), stored);
    // The loaded form runs nothing of itself.
    frame->ChangeVariables("x");
    EXPECT_EQ(functions_.runs, 0);
    EXPECT_EQ(frame->DataView(1)->table().column(3).cell(1), "");

    // Closing asks; No keeps the window.
    prompt_.push_answer(PromptAnswer::no);
    form->close();
    EXPECT_EQ(frame->Count(WindowKind::form), 1);
}

}  // namespace
}  // namespace trevik::test
