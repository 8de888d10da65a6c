// Fit records and the fit lists of data connections.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "trevik/data_table.h"
#include "trevik/fits/fit_record.h"

namespace trevik {
namespace {

// The connections stored below refer to no columns, so an empty directory is enough for Store and
// Load.
class NoTables : public TableDirectory {
public:
    int TableCount() const override { return 0; }
    DataTable* TableAt(int) const override { return nullptr; }
    std::string TableName(int) const override { return {}; }
};

// Items are numbered handles; the hooks remember what was done.
class Hooks : public FitTreeHooks {
public:
    std::vector<std::string> log;
    bool remove_answer = true;
    std::string label = "Renamed";
    // The handle is the running number cast to a pointer. Counting begins at 1, so no item has the
    // null handle that marks a fit without one, and the log can show it as "after 1".
    HTREEITEM InsertFitItem(HTREEITEM, HTREEITEM after, const std::string& name) override {
        log.push_back("insert " + name + (after != nullptr ? " after " + std::to_string(reinterpret_cast<std::intptr_t>(after)) : ""));
        return reinterpret_cast<HTREEITEM>(++items);
    }
    void DeleteFitItem(HTREEITEM, HTREEITEM item) override {
        log.push_back("delete " + std::to_string(reinterpret_cast<std::intptr_t>(item)));
    }
    // Every item has the same text, which the rename event below picks up as the fit's new name.
    std::string ItemText(HTREEITEM) override { return label; }
    void ShowFitMenu(FitList&, int index) override { log.push_back("menu " + std::to_string(index)); }
    void ShowFitProperties(int kind) override { log.push_back(FitKindText(kind)); }
    bool ConfirmRemove() override { return remove_answer; }
    void EditLabel(HTREEITEM) override { log.push_back("edit"); }
    std::intptr_t items = 0;
};

// Stands for a curve in the tree. Its handle 1000 is far from the small numbers the hooks give
// out, and redraws counts the calls of UpdateOwner.
class Owner : public DataConnection {
public:
    Owner() : DataConnection(kOwnerCurve2D) {}
    HTREEITEM OwnerTreeItem() const override { return reinterpret_cast<HTREEITEM>(1000); }
    void UpdateOwner(int, int) override { ++redraws; }
    int redraws = 0;
};

// The factory registered for the suite keeps this object's address in every FitList it makes, so
// it has to be global.
Hooks g_hooks;

class FitRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterConnectionFits([](DataConnection& c) { return std::make_unique<FitList>(c, &g_hooks); });
    }
    // Assigning a fresh value clears the log and the numbering while the address the lists hold
    // stays the same.
    void SetUp() override { g_hooks = Hooks(); }
    // Relies on the factory above having made the list; any other type would give a null pointer
    // here.
    static FitList& Fits(DataConnection& c) { return *dynamic_cast<FitList*>(c.fits()); }
};

TEST_F(FitRecordTest, RecordLayout) {
    DataFit fit;
    fit.name = "Fit 00";
    // The last indices are passed, not counts: 2 for three points and 1 for two values per point.
    // The values go point by point, so point 1 has 3 and 4.
    fit.SetData({0.5, 1.5, 2.5}, {1, 2, 3, 4, 5, 6}, 2, 1);
    platform::Archive out = platform::Archive::storing();
    fit.Store(out);
    // The expected size is 87 bytes: a length byte, six characters, two 4-byte numbers and nine
    // doubles.
    const std::vector<std::uint8_t> bytes = out.bytes();
    // Name, m, n, then three groups of three doubles.
    ASSERT_EQ(bytes.size(), 1u + 6 + 4 + 4 + 9 * 8);
    std::int32_t m = 0, n = 0;
    // The name takes bytes 0 to 6, so m starts at 7, n at 11 and the groups at 15.
    std::memcpy(&m, bytes.data() + 7, 4);
    std::memcpy(&n, bytes.data() + 11, 4);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(n, 2);
    double group[3];
    // Skipping one group of 24 bytes reaches point 1: its argument, then its two values.
    std::memcpy(group, bytes.data() + 15 + 24, 24);
    EXPECT_EQ(group[0], 1.5);
    EXPECT_EQ(group[1], 3.0);
    EXPECT_EQ(group[2], 4.0);

    DataFit back;
    platform::Archive in = platform::Archive::loading(bytes);
    back.Load(in, "fit");
    EXPECT_EQ(back.name, "Fit 00");
    EXPECT_EQ(back.value(2, 1), 6.0);
    // The same shape is only copied; another shape remakes the arrays.
    back.SetData({7, 8, 9}, {0, 0, 0, 0, 0, 0}, 2, 1);
    EXPECT_EQ(back.argument(2), 9.0);
    back.SetData({1}, {5}, 0, 0);
    EXPECT_EQ(back.last_point(), 0);
    EXPECT_EQ(back.value(0, 0), 5.0);

    // A record that claims more than follows is refused.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 8);
    // The last double is cut off while m and n still announce it, so loading has to throw.
    platform::Archive short_in = platform::Archive::loading(cut);
    DataFit damaged;
    EXPECT_THROW(damaged.Load(short_in, "fit"), platform::ArchiveError);
    EXPECT_EQ(std::string(FitKindText(5)), "Differential fit .");
}

TEST_F(FitRecordTest, ListsInConnections) {
    Owner owner;
    FitList& fits = Fits(owner);
    // AddFit returns the index of the new fit. An empty name asks for a numbered one, and a fit
    // with its own name uses up no number, hence "Fit 02" after "Mine".
    EXPECT_EQ(fits.AddFit("", 0), 0);
    EXPECT_EQ(fits.AddFit("", 1), 1);
    EXPECT_EQ(fits.AddFit("Mine", 1), 2);
    EXPECT_EQ(fits.AddFit("", 5), 3);
    EXPECT_EQ(fits.fit(0).name, "Fit 00");
    EXPECT_EQ(fits.fit(3).name, "Fit 02");
    // Kind 0 has no item; each later item follows the previous fit's.
    EXPECT_EQ(fits.fit(0).tree_item, nullptr);
    EXPECT_EQ(g_hooks.log, (std::vector<std::string>{"insert Fit 01", "insert Mine after 1", "insert Fit 02 after 2"}));
    // Fits 1 and 2 both have kind 1, and the later one is found.
    EXPECT_EQ(fits.FindFitByKind(1), 2);

    // Deleting one fit removes that fit only, after the question.
    g_hooks.remove_answer = false;
    fits.DeleteCommand(1);
    EXPECT_EQ(fits.count(), 4);
    g_hooks.remove_answer = true;
    fits.DeleteCommand(1);
    EXPECT_EQ(fits.count(), 3);
    EXPECT_EQ(fits.fit(1).name, "Mine");
    // One redraw in all: neither adding fits nor the refused deletion caused any.
    EXPECT_EQ(owner.redraws, 1);

    // Explorer events on a fit's item.
    g_hooks.log.clear();
    // Event 3 shows the properties of the fit's kind, 2 opens its menu and 4 takes over the item's
    // text as name. A handle that belongs to no fit is answered with false.
    EXPECT_TRUE(owner.FitTreeEvent(3, fits.fit(2).tree_item));
    EXPECT_TRUE(owner.FitTreeEvent(2, fits.fit(2).tree_item));
    EXPECT_TRUE(owner.FitTreeEvent(4, fits.fit(1).tree_item));
    EXPECT_FALSE(owner.FitTreeEvent(3, reinterpret_cast<HTREEITEM>(999)));
    EXPECT_EQ(g_hooks.log, (std::vector<std::string>{"Differential fit .", "menu 2"}));
    EXPECT_EQ(fits.fit(1).name, "Renamed");
    // Kind -1 stands for all kinds.
    fits.RemoveFitsOfKind(-1);
    EXPECT_EQ(fits.count(), 0);
}

TEST_F(FitRecordTest, ConnectionRecordsRoundTrip) {
    NoTables tables;
    Owner owner;
    FitList& fits = Fits(owner);
    fits.AddFit("", 0);
    fits.SetFitData({1, 2}, {3, 4, 5, 6}, 1, 1, 0);
    fits.AddFit("Spline", 1);
    platform::Archive out = platform::Archive::storing();
    owner.Store(out, tables);
    const std::vector<std::uint8_t> bytes = out.bytes();

    Owner back;
    platform::Archive in = platform::Archive::loading(bytes);
    back.Load(in, tables, "curve");
    ASSERT_EQ(Fits(back).count(), 2);
    EXPECT_EQ(Fits(back).entry(1).kind, 1);
    EXPECT_EQ(Fits(back).fit(0).value(1, 1), 6.0);
    platform::Archive again = platform::Archive::storing();
    back.Store(again, tables);
    // Storing the loaded connection again must give the same bytes, which also covers fields not
    // compared one by one.
    EXPECT_EQ(again.bytes(), bytes);
    EXPECT_EQ(back.NextFitName(), "Fit 01");  // the count went with the record

    Owner copy;
    back.CopyTo(copy);
    ASSERT_EQ(Fits(copy).count(), 2);
    EXPECT_EQ(Fits(copy).fit(1).name, "Spline");
    // The copy is read at point 1, value 0, the third of the four values given above.
    EXPECT_EQ(Fits(copy).fit(0).value(1, 0), 5.0);
}

}  // namespace
}  // namespace trevik
