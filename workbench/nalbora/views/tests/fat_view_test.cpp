/*
 * Checks how band energies and orbital weights from a copper result become a data table and then a
 * plotted page. A loader fills the tree, the energy controls and the path labels. Shells dropped
 * on the first graph before the table is built add weight columns after the three fixed ones. The
 * page is then built from the same tree, controls and labels together with that finished table.
 * Cells of the energy and weight columns hold one number per band, so the tests split them before
 * comparing bands across columns, units or neighbouring energies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views/dos_view.h"
#include "views/fat_view.h"
#include "views/result_kinds.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

// Each test makes its own instance, because drops and edits of the controls change what the next
// table holds. Check message first: it is empty when the load succeeded.
struct Loaded {
    ResultViewTree tree{kFatBands};
    EnergyControls controls;
    FatLoaded fat;
    std::string path = cu_result("cu.fat");
    std::string message;
    // The unit is set before loading, so that the energy window is read in that unit. The path is
    // ready here because member initialisers run before the constructor's body.
    explicit Loaded(int unit = 0) {
        tree.setup_name = "cu";
        controls.unit = unit;
        message = load_fat_results(path, tree, controls, fat);
    }
    Node graph() const { return tree.Children(tree.Pages()[0])[0]; }
    Built<glemmar::CImportData> table() const { return build_fat_table(tree, controls, path, plain_evaluator()); }
};

// Splits one multi-valued cell into its numbers. The item count is the commas plus one, so a cell
// with two commas gives three values, and one without a comma gives one.
std::vector<double> numbers(const glemmar::CImportData& t, int row, int column) {
    std::vector<double> v;
    const std::string cell = t.Cells->GetVal(row, column);
    const int items = static_cast<int>(std::count(cell.begin(), cell.end(), ',')) + 1;
    for (int i = 0; i < items; ++i) v.push_back(cell_number(t, row, column, i));
    return v;
}

// The copper path G-X-W-L-G-K (units of 2 pi / a) has the segment lengths
// 1, 1/2, sqrt(1/2), sqrt(3/4) and sqrt(9/8): the joints, where each
// segment's end repeats the next one's start, sit at their running sums.
TEST(FatView, ThePathRunsFromZeroToOneWithBreaksAtTheJoints) {
    Loaded cu;
    ASSERT_EQ(cu.message, "");
    EXPECT_EQ(cu.fat.labels, (std::vector<std::string>{"G", "X", "W", "L", "G", "K"}));
    const auto built = cu.table();
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportData& t = *built.record;
    // Rows count from 0, so the path has 105 points, with each joint's point present twice.
    EXPECT_EQ(t.LastRow, 104);
    EXPECT_EQ(t.ColumnTitles->GetVal(1), "k-point");
    EXPECT_EQ(t.ColumnTitles->GetVal(2), "k-vector");
    EXPECT_EQ(t.ColumnKinds->GetVal(2), 4);
    EXPECT_EQ(t.ColumnFlags->GetVal(2), 3);
    EXPECT_DOUBLE_EQ(cell_number(t, 0, 1), 0.0);
    EXPECT_NEAR(cell_number(t, t.LastRow, 1), 1.0, 1e-6);
    const double segments[5] = {1.0, 0.5, std::sqrt(0.5), std::sqrt(0.75), std::sqrt(9.0 / 8.0)};
    const double total = segments[0] + segments[1] + segments[2] + segments[3] + segments[4];
    const std::vector<double> breaks = path_breaks(t);
    ASSERT_EQ(breaks.size(), 4u);
    double sum = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        // Five segments give four inner joints; the path's end is no break. The total is about
        // 4.1338, so the breaks fall near 0.2419, 0.3629, 0.5339 and 0.7434.
        sum += segments[j];
        EXPECT_NEAR(breaks[j], sum / total, 1e-5) << j;
    }
}

TEST(FatView, WeightsOfEveryBandAddUpToAtMostOneAndIgnoreTheUnit) {
    std::vector<std::vector<double>> energies;
    for (int unit : {0, 1}) {
        Loaded cu(unit);
        ASSERT_EQ(cu.message, "");
        // Dropped in the order l = 0, 1, 2, the shells become columns 4, 5 and 6, read below as s,
        // p and d.
        for (int l = 0; l <= 2; ++l) cu.tree.Drop(cu.graph(), cu.tree.ShellItem(l, 0, 1));
        const auto built = cu.table();
        ASSERT_TRUE(built.ok()) << built.message;
        const glemmar::CImportData& t = *built.record;
        ASSERT_EQ(t.ColumnCount, 3 + 3);
        // For a column with one item per band, the flag is the number of items in a cell; the
        // weight columns must agree with it, or band b would not match across columns.
        const int nb = t.ColumnFlags->GetVal(3);
        EXPECT_GT(nb, 3);
        for (int c = 4; c <= 6; ++c) {
            EXPECT_EQ(t.ColumnKinds->GetVal(c), 3);
            EXPECT_EQ(t.ColumnFlags->GetVal(c), nb);
        }
        double largest = 0;
        for (int r = 0; r <= t.LastRow; ++r) {
            const auto s = numbers(t, r, 4), p = numbers(t, r, 5), d = numbers(t, r, 6);
            ASSERT_EQ(s.size(), static_cast<std::size_t>(nb));
            for (int b = 0; b < nb; ++b) {
                const double total = s[static_cast<std::size_t>(b)] + p[static_cast<std::size_t>(b)] + d[static_cast<std::size_t>(b)];
                EXPECT_LE(total, 1.0 + 1e-6) << "row " << r << " band " << b;
                EXPECT_GE(total, 0.0);
                largest = std::max(largest, total);
            }
        }
        EXPECT_GT(largest, 0.9);  // the d bands are nearly all d
        energies.push_back(numbers(t, 0, 3));
        if (unit == 1) {
            // Rydberg runs first, so energies[0] is in Ry and energies[1] in eV. Equal band counts
            // are required before indexing both; the weights carry no such factor.
            ASSERT_EQ(energies[0].size(), energies[1].size());
            for (std::size_t b = 0; b < energies[0].size(); ++b) EXPECT_NEAR(energies[1][b], energies[0][b] * 13.6058, 1e-4);
        }
    }
}

TEST(FatView, ThePageDrawsBandsAndWeightsLayerByLayerWithThePathsLabels) {
    Loaded cu;
    cu.tree.Drop(cu.graph(), cu.tree.ShellItem(2, 0, 1));
    const auto table = cu.table();
    ASSERT_TRUE(table.ok());
    const ViewPalette palette = ViewPalette::defaults();
    const auto built = build_fat_page(cu.tree, cu.controls, cu.fat, *table.record, palette);
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportPage& p = *built.record;
    EXPECT_EQ(p.RegionNames->GetVal(1, 1), "E(k) 01");
    ASSERT_EQ(p.LayerCounts->GetVal(1, 1), 2);
    // Four separators, one for each break, follow three other axes, so axis 4 is the first
    // separator.
    EXPECT_EQ(p.AxisCounts->GetVal(1, 1, 1), 4 + 3);
    // The band layer, then the weight layer over the same energies.
    EXPECT_EQ(p.YColumn->GetVal(1, 1, 1, 1), "E(k) Data of cu::E(k)");
    EXPECT_EQ(p.ZBound->GetVal(1, 1, 1, 1), 0);
    // The indices run curve, layer, graph, page: this is curve 1 of layer 2, whose weights come
    // through the Z column.
    EXPECT_EQ(p.ZBound->GetVal(1, 2, 1, 1), 1);
    const std::string label = cu.tree.ShellLabel(2, 0, 1);
    EXPECT_EQ(p.ZColumn->GetVal(1, 2, 1, 1), "E(k) Data of cu::" + label);
    EXPECT_EQ(p.ErrorBarTypes->GetVal(1, 2, 1, 1), 2);
    EXPECT_GT(p.ErrorBarScales->GetVal(1, 2, 1, 1), 0.0);
    EXPECT_EQ(p.CurveFillColors->GetVal(1, 2, 1, 1), palette.supplementary[0]);
    // Only the first layer draws its axes and lines.
    EXPECT_EQ(p.AxisPenStyles->GetVal(4, 1, 1, 1), 0);
    EXPECT_EQ(p.AxisPenStyles->GetVal(4, 2, 1, 1), 5);
    EXPECT_EQ(p.AxisTitles->GetVal(4, 1, 1, 1), "Separator");
    // Six labels for four breaks: Gamma in the Symbol font, two units left
    // of its place.
    ASSERT_EQ(p.TextCounts->GetVal(1, 1), 9);
    EXPECT_EQ(p.Texts->GetVal(4, 1, 1), "G");
    EXPECT_EQ(p.TextFonts->GetVal(4, 1, 1), "Symbol");
    EXPECT_DOUBLE_EQ(p.TextPositions->GetVal(4, 1, 1).re, -2.0);
    EXPECT_EQ(p.Texts->GetVal(5, 1, 1), "X");
    EXPECT_EQ(p.TextFonts->GetVal(5, 1, 1), "Arial");
    // Text positions are percentages of the path: the first break at 0.2419 puts X at about 22.19
    // after the shift of two.
    EXPECT_NEAR(p.TextPositions->GetVal(5, 1, 1).re, 100 * path_breaks(*table.record)[0] - 2, 1e-9);
    EXPECT_DOUBLE_EQ(p.TextPositions->GetVal(9, 1, 1).re, 98.0);
    EXPECT_EQ(p.Texts->GetVal(3, 1, 1), label + "; ");
}

TEST(FatView, AWindowAboveEveryBandKeepsTheNearestBandAndDamagedFilesAreNamed) {
    Loaded cu;
    cu.controls.from = "50";
    cu.controls.to = "60";
    const auto built = cu.table();
    ASSERT_TRUE(built.ok()) << built.message;
    // One band stays although none reaches 50, so the cells are never without a value.
    EXPECT_EQ(built.record->ColumnFlags->GetVal(3), 1);
    // A truncated copy loads its head but the table names the file.
    TempFolder folder;
    const std::string good = read_file(cu_result("cu.fat"));
    const std::string cut = folder.write("cut.fat", good.substr(0, good.size() / 2));
    Loaded half;
    // The path must change as well as the load, since the table reads its data again from this
    // path.
    half.path = cut;
    half.message = load_fat_results(cut, half.tree, half.controls, half.fat);
    // Half a file may end in the head or in the data, so either the load or the table may refuse
    // it; both must name the file.
    if (half.message.empty()) {
        const auto t = half.table();
        EXPECT_FALSE(t.ok());
        EXPECT_NE(t.message.find("cut.fat"), std::string::npos) << t.message;
    } else {
        EXPECT_NE(half.message.find("cut.fat"), std::string::npos) << half.message;
    }
}

}  // namespace
// Loaded and numbers remain visible here, as the unnamed namespace lies within this same enclosing
// one.
TEST(FatView, TheDefaultWidthKeepsTheDBandsApart) {
    // Cu's d weights drawn as bands of the default width: neighbouring d
    // bands that are apart (not degenerate) stay apart on the page at most
    // k-points, so the lines between them show.
    Loaded cu;
    cu.tree.Drop(cu.graph(), cu.tree.ShellItem(2, 0, 1));
    const auto table = cu.table();
    ASSERT_TRUE(table.ok());
    const auto built = build_fat_page(cu.tree, cu.controls, cu.fat, *table.record, ViewPalette::defaults());
    ASSERT_TRUE(built.ok()) << built.message;
    // The scale turns a weight into a half width in energy units, so it compares directly with the
    // gaps and the window below.
    const double scale = built.record->ErrorBarScales->GetVal(1, 2, 1, 1);
    const double window = read_number(cu.controls.to, "") - read_number(cu.controls.from, "");
    ASSERT_GT(window, 0);
    int pairs = 0, touching = 0;
    for (int r = 0; r <= table.record->LastRow; ++r) {
        const auto e = numbers(*table.record, r, 3), d = numbers(*table.record, r, 4);
        for (std::size_t b = 0; b + 1 < e.size(); ++b) {
            const double gap = std::fabs(e[b + 1] - e[b]);
            // Only pairs that are both mainly d count, and gaps under 1/200 of the window pass as
            // degenerate: in a window 2 wide, those below 0.01.
            if (d[b] < 0.5 || d[b + 1] < 0.5 || gap < window / 200) continue;
            ++pairs;
            // Each band reaches scale times its weight towards the other. With a scale of 0.01 and
            // weights 0.9 and 0.8, they touch when the gap is under 0.017.
            if (gap < scale * (d[b] + d[b + 1])) ++touching;
        }
    }
    // Enough pairs are needed for the share to mean something, and none at all would divide by
    // zero.
    ASSERT_GT(pairs, 100);
    // (A twentieth of the window, as before, made every pair touch.)
    EXPECT_LT(double(touching) / pairs, 0.2) << touching << " of " << pairs << " pairs touch";
}

}  // namespace nalbora::views
