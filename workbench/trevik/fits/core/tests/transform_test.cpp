// The column-transformation engine on tables without windows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "trevik/data_table.h"
#include "trevik/fits/transform.h"

namespace trevik {
namespace {

// Tables are counted from 1, so index i is found at position i - 1. Each table is held by a
// pointer, and the references Add returns stay valid when more tables are added.
class FakeTables : public TableDirectory {
public:
    // Inserting at column_count() + 1 puts each column behind the last one, so the list order is
    // the column order.
    DataTable& Add(const std::string& name, const std::vector<std::pair<std::string, int>>& columns, int last_row) {
        auto table = std::make_unique<DataTable>(ColumnNaming::plain, last_row);
        for (const auto& [title, role] : columns) table->InsertColumn(table->column_count() + 1, role, kNewColumnWidth, title);
        names_.push_back(name);
        tables_.push_back(std::move(table));
        return *tables_.back();
    }
    // Destroys the table with its columns, which leaves an undo record pointing at a column that
    // no longer exists.
    void Remove(int index) {
        tables_.erase(tables_.begin() + index - 1);
        names_.erase(names_.begin() + index - 1);
    }
    int TableCount() const override { return static_cast<int>(tables_.size()); }
    DataTable* TableAt(int i) const override { return tables_.at(static_cast<std::size_t>(i - 1)).get(); }
    std::string TableName(int i) const override { return names_.at(static_cast<std::size_t>(i - 1)); }

private:
    std::vector<std::unique_ptr<DataTable>> tables_;
    std::vector<std::string> names_;
};

// Variables by name; special functions "twice(a)" and "fails(a)".
class FakeTranslator : public ExpressionTranslator {
public:
    std::map<std::string, std::string> variables;
    int calls = 0;
    // Replaces every occurrence of the name as plain text, even inside a longer word. A value must
    // not contain its own name, or the loop would not end. The value "bad" marks a variable that
    // is refused.
    bool TranslateVariables(std::string& expression, std::string& message) override {
        for (const auto& [name, value] : variables) {
            if (value == "bad" && expression.find(name) != std::string::npos) {
                message = "Variable " + name + " has no numeric value.";
                return false;
            }
            for (std::size_t at; (at = expression.find(name)) != std::string::npos;) expression.replace(at, name.size(), value);
        }
        return true;
    }
    // The check sits in the fake, so every transformation in these tests also confirms the list of
    // reserved names.
    bool PrepareFunctions(const std::string&, const std::vector<std::string>& reserved, std::string&) override {
        EXPECT_EQ(reserved, (std::vector<std::string>{"col", "arg1", "arg2", "arg3", "irow", "idat"}));
        return true;
    }
    // Counts its calls, which shows how many points were evaluated.
    bool TranslateFunctions(std::string& expression, std::string& message) override {
        ++calls;
        if (expression.find("fails(") != std::string::npos) {
            message = "Special function fails was not evaluated.";
            return false;
        }
        for (std::size_t at; (at = expression.find("twice(")) != std::string::npos;) {
            // The argument is read up to the first closing parenthesis and must be a plain number.
            // A negative value arrives in parentheses of its own and would not be parsed.
            const std::size_t close = expression.find(')', at);
            const double v = std::stod(expression.substr(at + 6, close - at - 6));
            expression.replace(at, close + 1 - at, std::to_string(2 * v));
        }
        return true;
    }
};

// Supplies the tables and the translator, and keeps the progress captions and the number of table
// changes for the tests to look at.
class Host : public TransformHost {
public:
    FakeTables tables;
    FakeTranslator translator;
    std::vector<std::string> progress;
    int changed = 0;
    const TableDirectory& Tables() const override { return tables; }
    ExpressionTranslator* Translator() override { return &translator; }
    int BeginProgress(const std::string& text, int, int) override {
        progress.push_back(text);
        return 1;
    }
    void TableChanged(DataTable&) override { ++changed; }
};

class TransformTest : public ::testing::Test {
protected:
    // Three rows with three kinds of column: x has one number per row, g has three, three and one,
    // and T has a gap in the middle. Together they cover repeating, missing and kept numbers.
    void SetUp() override {
        data_ = &host_.tables.Add("Data", {{"X", kRoleArgument}, {"g", kRoleFunction}, {"T", kRoleFunction}}, 2);
        Fill();
    }
    void Fill() {
        Set(*data_, 1, {"0", "1", "2"});
        // Commas and blanks both separate the numbers of a cell.
        Set(*data_, 2, {"1,2,3", "4 5 6", "-1"});
        Set(*data_, 3, {"9", "", "7"});
    }
    static void Set(DataTable& t, int column, const std::vector<std::string>& cells) {
        for (std::size_t r = 0; r < cells.size(); ++r) t.column(column).set_cell(static_cast<int>(r), cells[r]);
    }
    std::vector<std::string> Cells(int column, DataTable* table = nullptr) const {
        return (table != nullptr ? table : data_)->column(column).cells();
    }
    // By default the whole of T in table "Data" is transformed and the undo record replaced.
    int Run(const std::string& expression, const std::string& target = "T", TransformRange range = {},
            UndoRecording undo = UndoRecording::replace) {
        return engine_.Transform(range, expression, "Data", target, message_, undo);
    }

    Host host_;
    // The engine keeps a reference to host_, which is therefore declared first and destroyed last.
    CTransform engine_{host_};
    DataTable* data_ = nullptr;
    std::string message_;
};

TEST_F(TransformTest, ExpressionsOverRowsAndData) {
    // In the third case x has one number, so row 1 gives 4+1, 5+1 and 6+1, and row 2 gives -1+2.
    // In the first, row 2 of g has no second number and T keeps its 7, written anew as "7.0".
    const struct {
        const char* expression;
        std::vector<std::string> cells;
    } cases[] = {
        {"arg2(g)*2", {"4.0", "10.0", "7.0"}},             // row 2 has no second number: kept
        {"col(g)*2", {"2.0,4.0,6.0", "8.0,10.0,12.0", "-2.0"}},
        {"COL ( Data::g ) + col(x)", {"1.0,2.0,3.0", "5.0,6.0,7.0", "1.0"}},
        {"2-col(g)", {"1.0,0.0,-1.0", "-2.0,-3.0,-4.0", "3.0"}},  // -1 is substituted as (-1)
        {"irow*10+idat", {"0.0", "10.0", "20.0"}},
        // Data as wide as the widest referenced column; row 2 of g has one.
        {"irow*10+idat+0*col(g)", {"0.0,1.0,2.0", "10.0,11.0,12.0", "20.0"}},
    };
    for (const auto& c : cases) {
        // Each case writes into T, so the starting cells are put back; the first case depends on
        // the old 7.
        Fill();
        ASSERT_EQ(Run(c.expression), 1) << c.expression << ": " << message_;
        EXPECT_EQ(message_, "");
        EXPECT_EQ(Cells(3), c.cells) << c.expression;
    }
    EXPECT_EQ(host_.progress.back(), "Transforming column(s)");
}

TEST_F(TransformTest, ValuesReachTheCalculatorWhole) {
    // Numbers this small would turn into 0 if they were put into the expression with a few fixed
    // decimals, and the second would lose its last digits.
    Set(*data_, 1, {"1e-9", "1.2345678901234567", "-3e-12"});
    ASSERT_EQ(Run("col(x)*1e9"), 1) << message_;
    EXPECT_EQ(Cells(3), (std::vector<std::string>{"1.0", "1234567890.123457", "-0.003"}));
}

TEST_F(TransformTest, RangesAndTheirLimits) {
    TransformRange range;
    // With all_rows at 0 the from_row and to_row below are used; the data are still all taken.
    range.all_rows = 0;
    range.from_row = 1;
    range.to_row = 4;  // beyond the table: it grows
    ASSERT_EQ(Run("irow", "T", range), 1) << message_;
    // Row 0 is outside the range and keeps its number, but the whole column is written again, so
    // "9" becomes "9.0".
    EXPECT_EQ(Cells(3), (std::vector<std::string>{"9.0", "1.0", "2.0", "3.0", "4.0"}));
    EXPECT_EQ(data_->last_row(), 4);
    // Ranges that are none are refused before anything changes.
    for (const auto& [from, to] : {std::pair{-1, 2}, std::pair{3, 1}}) {
        range.from_row = from;
        range.to_row = to;
        EXPECT_EQ(Run("irow", "T", range), 0);
        EXPECT_EQ(message_, "The row range from " + std::to_string(from) + " to " + std::to_string(to) + " is not valid.");
    }
    TransformRange data;
    data.all_data = 0;
    data.from_datum = -2;
    data.to_datum = 0;
    EXPECT_EQ(Run("1", "T", data), 0);
    EXPECT_EQ(message_, "The datum range from -2 to 0 is not valid.");
    // Row 1 still holds the result of the first run, so the refused ones wrote nothing.
    EXPECT_EQ(Cells(3)[1], "1.0");
    // The record of the change that did succeed is still there.
    ASSERT_TRUE(engine_.CanUndo());
    EXPECT_EQ(engine_.Undo(), 1);
    // The texts come back exactly as they were, "9" and not "9.0". The two added rows stay and are
    // emptied.
    EXPECT_EQ(Cells(3), (std::vector<std::string>{"9", "", "7", "", ""}));
}

TEST_F(TransformTest, FailuresLeaveTheTarget) {
    DataTable& other = host_.tables.Add("Other", {{"a", kRoleArgument}}, 2);
    // Two numbers per row, one fewer than arg3 asks for.
    Set(other, 1, {"1,2", "3,4", "5,6"});
    const struct {
        const char* expression;
        const char* target;
        const char* message;
    } cases[] = {
        {"col(nothing)", "T", "Column not found."},
        {"1", "nothing", "Column not found."},
        {"arg3(other::a)", "T", "Argument dimension is too small"},
        {"col(x)+", "T", "Expression was not evaluated. Check syntax."},
        {"col(x)/0", "T", "Expression was not evaluated. Check syntax."},
        {"fails(col(x))", "T", "Special function fails was not evaluated."},
        {"v*2", "T", "Variable v has no numeric value."},
    };
    // The variable is set for all cases but appears only in "v*2", the one expression with that
    // letter.
    host_.translator.variables["v"] = "bad";
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.expression, c.target), 0) << c.expression;
        EXPECT_EQ(message_, c.message) << c.expression;
        // The comparison is with the raw cells: even rewriting "9" as "9.0" would count as a
        // change.
        EXPECT_EQ(Cells(3), (std::vector<std::string>{"9", "", "7"})) << c.expression;
    }
    // A target holding a word is not transformed.
    Set(*data_, 3, {"9", "word", "7"});
    // The word makes reading the target's numbers fail, and the message is the one Transform sets
    // at its start.
    EXPECT_EQ(Run("1"), 0);
    EXPECT_EQ(message_, "Undetermined. Check Syntax.");
    EXPECT_EQ(Cells(3)[1], "word");
}

TEST_F(TransformTest, VariablesFunctionsAndNames) {
    // The name x now means both a column and a variable, so row 2 has to give 2*10 + 2*2 = 24.
    host_.translator.variables["x"] = "10";
    // The column x stays the column although a variable is called x too.
    ASSERT_EQ(Run("col(x)*x+twice(col(x))"), 1) << message_;
    EXPECT_EQ(Cells(3), (std::vector<std::string>{"0.0", "12.0", "24.0"}));
    // One call for each of the three rows, as there is a single datum.
    EXPECT_EQ(host_.translator.calls, 3);
    // A target named alone resolves in the default table; in full anywhere.
    DataTable& other = host_.tables.Add("Other", {{"T", kRoleFunction}}, 2);
    // Both tables have a column T; the default table decides which one a bare name means. Its
    // three empty rows count as rows and are all filled.
    ASSERT_EQ(engine_.Transform({}, "5", "Other", "T", message_), 1);
    EXPECT_EQ(Cells(1, &other), (std::vector<std::string>{"5.0", "5.0", "5.0"}));
    ASSERT_EQ(engine_.Transform({}, "6", "Other", "Data::T", message_), 1);
    EXPECT_EQ(Cells(3)[0], "6.0");
}

TEST_F(TransformTest, GridsIntoTheTarget) {
    GridSettings grid;
    // SetGrid has no default table, so the target is named together with its table.
    grid.target = "Data::X";
    grid.kinds = {1, 0, 0};
    grid.divisions = {4, 0, 0};
    grid.maximum = {1, 0, 0};
    ASSERT_EQ(engine_.SetGrid(grid, message_), 1) << message_;
    // Four divisions give five points, and the table of three rows grows to hold them.
    EXPECT_EQ(Cells(1), (std::vector<std::string>{"0.0", "0.25", "0.5", "0.75", "1.0"}));
    // The 1 in second place asks for two dimensions: 2 points times 3 points make six rows, with
    // the second coordinate running fastest.
    grid.kinds = {0, 1, 0};
    grid.divisions = {1, 2, 0};
    grid.minimum = {0, -1, 0};
    grid.maximum = {1, 1, 0};
    ASSERT_EQ(engine_.SetGrid(grid, message_), 1) << message_;
    EXPECT_EQ(Cells(1), (std::vector<std::string>{"0.0,-1.0", "0.0,0.0", "0.0,1.0", "1.0,-1.0", "1.0,0.0", "1.0,1.0"}));
    EXPECT_EQ(host_.progress.back(), "Setting 1D grid");
    // Undo of a grid that made the column longer empties the added rows but
    // keeps them; a second undo finds nothing.
    ASSERT_EQ(engine_.Undo(), 1);
    // Only the last grid is taken back, which leaves the five points of the first one.
    EXPECT_EQ(Cells(1), (std::vector<std::string>{"0.0", "0.25", "0.5", "0.75", "1.0", ""}));
    EXPECT_EQ(engine_.Undo(), 0);

    // In the third case only the second axis has equal limits, which shows that all three are
    // checked. In the last, each axis is valid alone and the product is too large.
    const struct {
        std::array<int, 3> kinds, divisions;
        std::array<double, 3> minimum, maximum;
        const char* message;
    } refused[] = {
        {{0, 0, 0}, {4, 4, 4}, {0, 0, 0}, {1, 1, 1}, "Which grid: 1D,2D,3D?"},
        {{1, 0, 0}, {0, 4, 4}, {0, 0, 0}, {1, 1, 1}, "# of division should be > 0"},
        {{0, 0, 1}, {4, 4, 4}, {0, 2, 0}, {1, 2, 1}, "Set min different from max."},
        {{0, 0, 1}, {10000, 10000, 10000}, {0, 0, 0}, {1, 1, 1}, "The grid has more points than a data table can hold."},
    };
    for (const auto& r : refused) {
        grid.kinds = r.kinds;
        grid.divisions = r.divisions;
        grid.minimum = r.minimum;
        grid.maximum = r.maximum;
        EXPECT_EQ(engine_.SetGrid(grid, message_), 0);
        EXPECT_EQ(message_, r.message);
    }
    // The cells that the undo restored are still there after all the refusals.
    EXPECT_EQ(Cells(1)[1], "0.25");
}

TEST_F(TransformTest, UndoRecords) {
    ASSERT_EQ(Run("1"), 1);
    // A change that keeps the record (a variable's re-apply) leaves the
    // user's own change to be undone.
    ASSERT_EQ(Run("2", "T", {}, UndoRecording::keep), 1);
    // The second run did write its 2; only the record was left as the first run made it.
    EXPECT_EQ(Cells(3)[0], "2.0");
    ASSERT_EQ(engine_.Undo(), 1);
    // The state before the first run comes back, not the 1 that the second run replaced.
    EXPECT_EQ(Cells(3), (std::vector<std::string>{"9", "", "7"}));
    // A column deleted meanwhile is not written.
    ASSERT_EQ(Run("1"), 1);
    // The record now points at a deleted column, which Undo must notice by searching the tables.
    data_->DeleteColumn(3);
    EXPECT_EQ(engine_.Undo(), 0);
    ASSERT_EQ(Run("1", "X"), 1);
    // The same with the whole table gone, when no table is left to search.
    host_.tables.Remove(1);
    EXPECT_EQ(engine_.Undo(), 0);
    // An undo that could not restore anything has still used up the record.
    EXPECT_FALSE(engine_.CanUndo());
}

}  // namespace
}  // namespace trevik
