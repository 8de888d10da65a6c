// Data connections: binding roles to columns, reading their numbers,
// unbinding when a column goes, the record by position, and column
// references that case or blanks would make ambiguous.
#include <gtest/gtest.h>

#include <thread>

#include "platform/archive.h"
#include "trevik/column_catalogue.h"
#include "trevik/data_connection.h"
#include "trevik/data_table.h"
#include "trevik/gl_busy.h"

namespace trevik {
namespace {

// A directory in memory that owns its tables. Numbers start at 1, as in the TableDirectory calls,
// and both vectors must stay in step. The tables sit behind pointers, so a reference from Add
// stays good when more tables are added, until Close destroys that table.
class Tables : public TableDirectory {
public:
    DataTable& Add(const std::string& name) {
        names_.push_back(name);
        tables_.push_back(std::make_unique<DataTable>(ColumnNaming::by_role, 2));
        return *tables_.back();
    }
    int TableCount() const override { return static_cast<int>(tables_.size()); }
    // Number 0 or one past the last makes at() throw instead of reading outside the vector.
    DataTable* TableAt(int index) const override { return tables_.at(static_cast<std::size_t>(index - 1)).get(); }
    std::string TableName(int index) const override { return names_.at(static_cast<std::size_t>(index - 1)); }
    // Needs a number from 1 to TableCount(). The tables behind the closed one move down by one
    // number.
    void Close(int index) {
        tables_.erase(tables_.begin() + index - 1);
        names_.erase(names_.begin() + index - 1);
    }

private:
    std::vector<std::unique_ptr<DataTable>> tables_;
    std::vector<std::string> names_;
};

// A curve's connection: one number per argument cell.
class Curve : public DataConnection {
public:
    Curve() : DataConnection(kOwnerCurve2D) {}
    // has_array is asked first, so array is not called for a role that has no numbers.
    int CheckArgument() override { return has_array(kArgumentRole) && array(kArgumentRole).width == 1 ? 1 : 0; }
};

TEST(DataConnection, RolesFollowTheirColumnsAndUnbindWhenTheyGo) {
    Tables tables;
    DataTable& table = tables.Add("Data Table 01");
    DataColumn& x = table.AppendColumn(kRoleArgument);
    DataColumn& f = table.AppendColumn(kRoleFunction);
    x.set_cell(0, "1");
    x.set_cell(1, "2");
    f.set_cell(0, "1 2");
    f.set_cell(1, "abc");
    Curve curve;
    // Binding works both ways: the role refers to the column, and the column lists the connection,
    // so that its deletion can reach the curve.
    curve.Bind(kArgumentRole, &table, &x);
    curve.Bind(kFunctionRole, &table, &f);
    EXPECT_EQ(x.connections().size(), 1u);
    EXPECT_FALSE(curve.GetData(true, true, true));  // "abc" is no number
    // A false result still leaves the arrays filled. The widest cell, "1 2", sets the width to 2,
    // and the places "abc" cannot fill hold kNoValue.
    EXPECT_EQ(curve.array(kFunctionRole).width, 2);
    EXPECT_EQ(curve.array(kFunctionRole).at(1, 0), kNoValue);
    EXPECT_EQ(curve.array(kArgumentRole).at(2, 0), kNoValue);  // the empty cell
    f.set_cell(1, "3, 4");
    // Row 2 is still empty in both columns, so empty cells do not make GetData fail; the word did.
    EXPECT_TRUE(curve.GetData(true, true, true));
    EXPECT_EQ(curve.RoleNodeText(kFunctionRole, tables), "Data Table 01::F 01");
    EXPECT_EQ(curve.RoleNodeText(kErrorBarRole, tables), "ErrorBar: not set.");

    // This destroys the column behind f, so f must not be used afterwards. The function role loses
    // its binding and its numbers, while the argument keeps both.
    table.DeleteColumn(2);
    EXPECT_FALSE(curve.bound(kFunctionRole));
    EXPECT_FALSE(curve.has_array(kFunctionRole));
    EXPECT_TRUE(curve.bound(kArgumentRole));
    EXPECT_EQ(curve.RoleNodeText(kFunctionRole, tables), "Function: not set!");
}

TEST(DataConnection, TheRecordBindsByPositionAndRoundTrips) {
    Tables tables;
    // Table A comes first so that B has number 2, and a record that ignored the table number would
    // bind to the wrong column.
    tables.Add("A").AppendColumn(kRoleArgument);
    DataTable& b = tables.Add("B");
    DataColumn& bx = b.AppendColumn(kRoleArgument);
    DataColumn& bf = b.AppendColumn(kRoleFunction);
    bx.set_cell(1, "5");
    Curve curve;
    curve.Bind(kArgumentRole, &b, &bx);
    curve.Bind(kFunctionRole, &b, &bf);
    curve.analysis_ranges[3] = 2.5;
    platform::Archive out = platform::Archive::storing();
    curve.Store(out, tables);

    Curve loaded;
    platform::Archive in = platform::Archive::loading(out.bytes());
    loaded.Load(in, tables, "curve");
    EXPECT_TRUE(in.at_end());
    // The record holds positions, so loading against the same directory finds the very same column
    // objects, and their numbers are read as part of Load.
    EXPECT_EQ(loaded.column(kArgumentRole), &bx);
    EXPECT_EQ(loaded.column(kFunctionRole), &bf);
    EXPECT_EQ(loaded.array(kArgumentRole).at(1, 0), 5.0);
    platform::Archive again = platform::Archive::storing();
    loaded.Store(again, tables);
    // Comparing the bytes also covers what is not checked one by one, such as the analysis range
    // set above.
    EXPECT_EQ(again.bytes(), out.bytes());

    // Numbers that name no table or column, or fits this build lacks, are
    // refused with the record's name.
    std::vector<std::uint8_t> bytes = out.bytes();
    // The directory has two tables, so number 9 names none.
    bytes[8] = 9;  // the argument's table number
    platform::Archive bad = platform::Archive::loading(bytes);
    Curve refused;
    EXPECT_THROW(refused.Load(bad, tables, "curve"), platform::ArchiveError);

    // A closed table stores its roles as unbound.
    tables.Close(2);
    platform::Archive closed = platform::Archive::storing();
    // Destroying the table has already unbound the curve, before anything is stored. The
    // references b, bx and bf are dead from here on.
    EXPECT_FALSE(curve.bound(kArgumentRole));
    curve.Store(closed, tables);
    EXPECT_EQ(closed.bytes()[4], 0);  // argument: 0, 0, 0
    EXPECT_EQ(closed.bytes()[8], 0);
}

TEST(DataConnection, UnnamedFitsCountOnAcrossTheRecord) {
    Tables tables;
    Curve curve;
    EXPECT_EQ(curve.NextFitName(), "Fit 00");
    EXPECT_EQ(curve.NextFitName(), "Fit 01");
    platform::Archive out = platform::Archive::storing();
    curve.Store(out, tables);
    Curve loaded;
    platform::Archive in = platform::Archive::loading(out.bytes());
    loaded.Load(in, tables, "curve");
    // Two names were handed out before storing, so the loaded curve goes on with 02. Without the
    // counter in the record it would start at 00 again and repeat a name.
    EXPECT_EQ(loaded.NextFitName(), "Fit 02");
}

TEST(DataConnection, OwnArraysAreStoredWithTheirShape) {
    // The directory stays empty, so the loaded numbers can come from nowhere but the record.
    Tables tables;
    Curve curve;
    curve.set_mode(0);
    ColumnNumbers numbers;
    // Rows 0 to 1 with two numbers each need (1 + 1) * 2 = 4 values.
    numbers.last_row = 1;
    numbers.width = 2;
    numbers.values = {1, 2, 3, 4};
    curve.SetOwnArray(kArgumentRole, numbers);
    platform::Archive out = platform::Archive::storing();
    curve.Store(out, tables);
    Curve loaded;
    platform::Archive in = platform::Archive::loading(out.bytes());
    loaded.Load(in, tables, "curve");
    EXPECT_EQ(loaded.mode(), 0);
    EXPECT_EQ(loaded.array(kArgumentRole).values, numbers.values);
}

TEST(ColumnCatalogue, ReferencesMatchExactlyFirstAndRefuseAmbiguity) {
    Tables tables;
    tables.Add("Data Table 01").InsertColumn(1, kRoleFunction, 50, "Col 02");
    tables.Add("Data Table 02").AppendColumn(kRoleArgument);
    ColumnCatalogue catalogue;
    // Role -1 lists the columns of every role; a real role, as at the end of this test, lists just
    // its own. Each fill replaces the earlier entries, and it is repeated here after tables are
    // added.
    catalogue.FillColumns(tables, -1);
    ASSERT_EQ(catalogue.entries().size(), 2u);
    EXPECT_EQ(catalogue.entries()[0].text, "Data Table 01::Col 02");
    // Case and blanks are ignored when no entry matches exactly, and one loose match is enough.
    EXPECT_NE(catalogue.Find("data table01::col02").column, nullptr);

    tables.Add("data table 01").InsertColumn(1, kRoleFunction, 50, "Col 02");
    catalogue.FillColumns(tables, -1);
    const CatalogueMatch exact = catalogue.Find("data table 01::Col 02");
    // Entries count from 1 here. The first entry matches loosely too, but the exact match wins.
    EXPECT_EQ(exact.entry, 3);
    // Nothing matches exactly, while entries 1 and 3 both match loosely, so no column is chosen.
    const CatalogueMatch loose = catalogue.Find("DATA TABLE 01::col 02");
    EXPECT_EQ(loose.column, nullptr);
    EXPECT_NE(loose.problem.find("differ only in case or blanks"), std::string::npos);

    // Two columns of one table with one title: the first of them.
    DataTable& twice = tables.Add("twice");
    twice.InsertColumn(1, kRoleFunction, 50, "E(k)");
    twice.InsertColumn(2, kRoleFunction, 50, "E(k)");
    catalogue.FillColumns(tables, -1);
    const CatalogueMatch first = catalogue.Find("twice::E(k)");
    EXPECT_EQ(first.column, &twice.column(1)) << first.problem;

    // "::" inside names makes two columns share one reference.
    tables.Add("a").InsertColumn(1, kRoleFunction, 50, "b::c");
    // Table "a" with column "b::c" and table "a::b" with column "c" both read "a::b::c". The match
    // is exact for both, yet it is refused because the columns belong to different tables.
    tables.Add("a::b").InsertColumn(1, kRoleFunction, 50, "c");
    catalogue.FillColumns(tables, kRoleFunction);
    EXPECT_NE(catalogue.Find("a::b::c").problem.find("more than one"), std::string::npos);
    catalogue.FillColumns(tables, kRoleArgument);
    EXPECT_EQ(catalogue.entries().size(), 1u);
}

TEST(GLBusy, OneHolderAtATimeAcrossThreads) {
    GLBusyFlag flag;
    {
        // The first hold keeps the flag until the block ends. A second attempt does not wait; it
        // tests false at once.
        GLBusyHold first(flag);
        EXPECT_TRUE(first);
        GLBusyHold second(flag);
        EXPECT_FALSE(second);
        second.Release();  // releases nothing: it took nothing
        EXPECT_TRUE(flag.IsTaken());
    }
    EXPECT_FALSE(flag.IsTaken());
    // Two threads increment a plain counter only while holding the flag.
    long counter = 0;
    auto work = [&] {
        for (int k = 0; k < 20000;) {
            GLBusyHold hold(flag);
            // A failed attempt goes round again without advancing k, so each thread makes exactly
            // 20000 increments. The hold is released at the end of each pass, also through
            // continue.
            if (!hold) continue;
            ++counter;
            ++k;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // If both threads could hold the flag at once, increments could be lost and the sum could fall
    // short of 2 * 20000.
    EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace trevik
