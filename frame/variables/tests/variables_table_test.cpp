// The variables table: rows to variables, the explorer mirror and its
// commands, the range check and the project block with properties dialogs.
#include "explorer_fixture.h"
#include "frame/variables_properties.h"
#include "frame/variables_table.h"
#include "platform/prompt.h"
#include "platform/ui/window_placement.h"

#include <gtest/gtest.h>

namespace {

// Checks the table from the outside: texts go in through cell edits, pasting, explorer commands or
// a stored block, and come back through the variable queries, the labels of the tree nodes and the
// recorded prompts. The fixture joins a table holding the one variable Pi to the tree of its base
// fixture, so both views of a change can be compared. Editing through the in-cell editor updates
// the variables by itself, while a plain SetCellText is used where a test wants several rows in
// place first.
struct VariablesFixture : ExplorerFixture {
    CTableBuffer shared;
    CVariablesWnd table{nullptr, nullptr, &shared};

    VariablesFixture() {
        table.SetExplorer(&tree);
        fenwic::CCharArr texts(1, 5, 0, 0);
        texts.SetVal(1, 0, "Pi");
        texts.SetVal(2, 0, "3.141592653589793");
        texts.SetVal(5, 0, "Pi constant");
        table.FillTable(variables, texts, 1);
    }
    // Types a text into a cell through the in-cell editor.
    void edit_cell(int column, int row, const std::string& text) {
        // The click two pixels inside the cell opens the editor. That must come first, because
        // EndCellEdit returns at once when no editor is open and the text would not reach the
        // cell.
        const platform::CRect cell = table.GetCellRect(column, row);
        table.OnLButtonDown(cell.left + 2, cell.top + 2);
        table.SetEditorText(text);
        table.EndCellEdit();
    }
    // Asks for the count first, because GetVariablesData writes one element per variable into each
    // of the five arrays and takes no length.
    std::vector<std::string> names() {
        int count = 0;
        table.GetVariablesInfo(&count);
        std::vector<std::string> n(count), v(count), f(count), t(count), c(count);
        table.GetVariablesData(n.data(), v.data(), f.data(), t.data(), c.data());
        return n;
    }
};

}  // namespace

TEST(VariablesTable, NewTableReportsPiAndMirrorsItInTheExplorer) {
    VariablesFixture f;
    int count = 0;
    f.table.GetVariablesInfo(&count);
    // A fatal assertion, since the single strings below stand in for arrays of length one and hold
    // just one variable.
    ASSERT_EQ(count, 1);
    std::string n, v, from, to, c;
    EXPECT_EQ(f.table.GetVariablesData(&n, &v, &from, &to, &c), 1);
    EXPECT_EQ(n, "Pi");
    EXPECT_EQ(v, "3.141592653589793");
    EXPECT_EQ(from, "");
    EXPECT_EQ(to, "");
    EXPECT_EQ(c, "Pi constant");
    EXPECT_EQ(f.child_labels(f.variables), std::vector<std::string>{"Pi"});
    // The children follow the columns 2 to 5: value, lower limit, upper limit, comment. Empty
    // cells still have a child with an empty label.
    EXPECT_EQ(f.child_labels(f.child_named(f.variables, "Pi")),
              (std::vector<std::string>{"3.141592653589793", "", "", "Pi constant"}));
    EXPECT_EQ(f.table.columnCount(), 5);
    EXPECT_EQ(f.table.ColumnTitle(3), "Range: From");
    // The column set is fixed.
    f.table.OnHeaderDividerDoubleClick(5);
    EXPECT_EQ(f.table.columnCount(), 5);
}

TEST(VariablesTable, RowsWithOneNameKeyMakeOneVariableWithTheLowerRowsTexts) {
    VariablesFixture f;
    f.edit_cell(1, 1, "a b");
    f.edit_cell(2, 1, "1");
    f.edit_cell(1, 3, "AB");
    f.edit_cell(2, 3, "2");
    // "a b" and "AB" differ in letter case and a space only and share one key. The listed name
    // keeps the first spelling, while value and node label come from row 3, the lower one.
    ASSERT_EQ(f.names(), (std::vector<std::string>{"Pi", "a b"}));
    std::string value, from, to;
    ASSERT_TRUE(f.table.GetVariableTexts("a b", value, from, to));
    EXPECT_EQ(value, "2");
    EXPECT_EQ(f.tree.GetItemText(f.table.EntryNode(1)).toStdString(), "AB");

    // With the lower name gone, row 1 is the one left with this key, so the value falls back from
    // 2 to 1.
    f.edit_cell(1, 3, "");
    ASSERT_EQ(f.names(), (std::vector<std::string>{"Pi", "a b"}));
    ASSERT_TRUE(f.table.GetVariableTexts("a b", value, from, to));
    EXPECT_EQ(value, "1");

    // A name made of a blank alone counts as no name, so the variable and its node both go.
    f.edit_cell(1, 1, " ");
    EXPECT_EQ(f.names(), std::vector<std::string>{"Pi"});
    EXPECT_EQ(f.child_labels(f.variables), std::vector<std::string>{"Pi"});
}

TEST(VariablesTable, RangeCellsMustReadAsNumbers) {
    struct Case {
        int column;
        const char* text;
        bool accepted;
    };
    // A range cell may hold several numbers, parted by commas or blanks, or nothing at all. One
    // unreadable piece rejects the whole text, as in "1 2x".
    const Case cases[] = {
        {3, "1, 2 3", true}, {4, "", true},  {3, "-1.5e2", true},   {4, "x", false},
        {3, "1 2x", false},  {2, "sin(1)", true},  // the value column is not checked
    };
    for (const Case& c : cases) {
        VariablesFixture f;
        platform::ScriptedPrompt prompt;
        // An answer is queued only where a message is expected, so the accepted cases run with an
        // empty script.
        if (!c.accepted) prompt.push_answer(platform::PromptAnswer::ok);
        platform::ScopedPrompt scope(prompt);
        f.edit_cell(c.column, 0, c.text);
        EXPECT_EQ(prompt.texts().empty(), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Syntax error detected."});
        }
        EXPECT_EQ(f.table.GetCellText(c.column, 0), c.text);  // kept in any case
        EXPECT_EQ(f.table.EntryWnd(0)->Text(c.column), c.text);
    }
}

TEST(VariablesTable, PastedRowsMakeOneVariablePerDistinctKeyInRowOrder) {
    VariablesFixture f;
    f.table.SetCellText(1, 2, "x");
    f.table.SetCellText(1, 3, "");
    f.table.SetCellText(1, 4, " X");
    f.table.SetCellText(1, 5, "y");
    f.table.SelectRow(2);
    // Holding shift extends the selection from row 2 to row 5, which takes in the row with the
    // empty name.
    f.table.OnKeyDown(TableKey::shift);
    f.table.SelectRow(5);
    f.table.OnKeyUp(TableKey::shift);
    f.table.CopyCells();
    f.table.SelectRow(8);
    f.table.PasteCells();
    // The pasted copies repeat the keys of the rows they came from, so no further variables
    // appear. "x" and " X" share a key, and the empty name makes no variable.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Pi", "x", "y"}));
    // The node shows the name as the lowest row writes it.
    EXPECT_EQ(f.child_labels(f.variables), (std::vector<std::string>{"Pi", " X", "y"}));
}

TEST(VariablesTable, ExplorerCommandsAddRenameAndDelete) {
    VariablesFixture f;
    // Two answers for the two messages checked at the end of the test; the commands in between ask
    // nothing.
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok, platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);

    f.table.OnCommand(ID_VARIABLES_ADD);
    f.table.OnCommand(ID_VARIABLES_ADD);
    // Both added rows are named "Var" and so form one variable, although the table now has two
    // rows for it.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Pi", "Var"}));
    EXPECT_EQ(f.table.GetCellText(1, 2), "Var");

    // Renaming the node "Pi" to "Tau" replaces the variable.
    const glemmar::HTREEITEM pi = f.child_named(f.variables, "Pi");
    f.tree.SetItemText(pi, "Tau");
    f.table.OnTreeLabelEdit(pi);
    EXPECT_EQ(f.table.GetCellText(1, 0), "Tau");
    // Tau is a new variable and stands behind Var in the table's order, whereas the tree shows its
    // node first. Positions in one list therefore do not carry over to the other.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Var", "Tau"}));
    EXPECT_EQ(f.child_labels(f.variables), (std::vector<std::string>{"Tau", "Var"}));

    // Delete on a child node empties only its cell, in the first row that
    // shows the variable.
    const glemmar::HTREEITEM var = f.child_named(f.variables, "Var");
    const glemmar::HTREEITEM value = f.tree.GetChildItem(var);
    f.tree.SelectItem(value);
    f.table.OnTreeSelect(value);
    f.table.OnCommand(ID_VARIABLE_CHILD_DELETE);
    // Row 1 is the first row showing Var: its value is emptied and its comment stays. Row 2 has
    // the same name and keeps its 0.0.
    EXPECT_EQ(f.table.GetCellText(2, 1), "");
    EXPECT_EQ(f.table.GetCellText(5, 1), "Example");
    EXPECT_EQ(f.table.GetCellText(2, 2), "0.0");

    // Delete on a variable node empties its row and removes the node.
    const glemmar::HTREEITEM tau = f.child_named(f.variables, "Tau");
    f.tree.SelectItem(tau);
    // The delete command works on the current variable, so it is set here to match the selected
    // node.
    f.table.SetCurrentVariable(f.table.FindEntry("Tau"));
    f.table.OnCommand(ID_VARIABLE_DELETE);
    EXPECT_EQ(f.names(), std::vector<std::string>{"Var"});
    EXPECT_EQ(f.child_labels(f.variables), std::vector<std::string>{"Var"});
    // No variable is current after the deletion, so a following command cannot act on an outdated
    // index.
    EXPECT_EQ(f.table.CurrentEntry(), -1);

    f.table.OnTreeSelect(f.variables);
    // The first text describes the selected value node, the second is the count shown for the
    // root. The count is 1 because Tau is gone by then.
    EXPECT_EQ(prompt.texts(),
              (std::vector<std::string>{"Variable current value", "1 variable(s) defined."}));
}

TEST(VariablesTable, ProjectBlockKeepsTheOpenPropertiesDialogs) {
    // These outlive the inner block, so the first table and its dialogs are destroyed before the
    // second table loads the bytes.
    std::vector<std::uint8_t> bytes;
    platform::CRect firstRect, secondRect;
    {
        VariablesFixture f;
        f.table.OnAddVariable();
        CVariablesPropertiesDlg* first = f.table.OpenPropertiesDlg("Pi");
        CVariablesPropertiesDlg* second = f.table.OpenPropertiesDlg("Var");
        first->setGeometry(40, 50, 300, 120);
        second->setGeometry(400, 60, 310, 330);
        firstRect = platform::ui::GetWindowPlacement(first).normal_position;
        secondRect = platform::ui::GetWindowPlacement(second).normal_position;
        EXPECT_EQ(firstRect.left, 40);
        EXPECT_EQ(secondRect.top, 60);
        // The second dialog gets flags opposite to the defaults. Otherwise a load that ignored the
        // flags would go unnoticed.
        second->OnAfterSlide(false);
        second->OnDuringSlide(true);
        platform::Archive ar = platform::Archive::storing();
        f.table.Store(ar);
        bytes = ar.bytes();
    }
    VariablesFixture g;
    g.table.OpenPropertiesDlg("Pi");  // dialogs open before a load stay open
    platform::Archive in = platform::Archive::loading(bytes);
    g.table.Load(in);
    // Nothing is left over, so Load reads exactly what Store wrote.
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(g.names(), (std::vector<std::string>{"Pi", "Var"}));
    const auto& dialogs = g.table.PropertiesDialogs();
    // One dialog was open before the load and two come from the block, so the restored ones stand
    // at index 1 and 2 in their stored order.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[1]->VariableName(), "Pi");
    EXPECT_EQ(dialogs[2]->VariableName(), "Var");
    EXPECT_EQ(platform::ui::GetWindowPlacement(dialogs[1]).normal_position, firstRect);
    EXPECT_EQ(platform::ui::GetWindowPlacement(dialogs[2]).normal_position, secondRect);
    EXPECT_TRUE(dialogs[1]->RedrawAfterSlide());
    EXPECT_FALSE(dialogs[1]->RedrawDuringSlide());
    EXPECT_FALSE(dialogs[2]->RedrawAfterSlide());
    EXPECT_TRUE(dialogs[2]->RedrawDuringSlide());
    // The block holds no edit texts for a dialog; 0.0 is read from the loaded grid.
    EXPECT_EQ(dialogs[2]->CurrentText(), "0.0");
}

TEST(VariablesTable, BlockOfANewTableIsTheGridAndNoDialog) {
    VariablesFixture f;
    platform::Archive ar = platform::Archive::storing();
    f.table.Store(ar);
    platform::Archive grid = platform::Archive::storing();
    // The qualified call skips the override and writes the grid alone, which gives the expected
    // first part of the block.
    f.table.CTableCtrl::Store(grid);
    std::vector<std::uint8_t> expected = grid.bytes();
    for (int k = 0; k < 4; ++k) expected.push_back(0xFF);  // no dialog: last index -1
    EXPECT_EQ(ar.bytes(), expected);
}

TEST(VariablesTable, ResetLeavesNoVariableNodeOrDialog) {
    VariablesFixture f;
    f.edit_cell(1, 1, "a");
    f.edit_cell(1, 2, "b");
    f.table.OpenPropertiesDlg("a");
    f.table.OpenPropertiesDlg("b");
    ASSERT_EQ(f.table.VariableLists().Count(), 2);
    f.table.ResetTable();
    // Starts at -1 so that a count of 0 can only come from the call.
    int count = -1;
    f.table.GetVariablesInfo(&count);
    EXPECT_EQ(count, 0);
    // The dialogs were never closed by the test: the reset itself deletes them, and their lists
    // leave the registry with them.
    EXPECT_TRUE(f.table.PropertiesDialogs().empty());
    EXPECT_EQ(f.table.VariableLists().Count(), 0);
    EXPECT_TRUE(f.child_labels(f.variables).empty());
}
