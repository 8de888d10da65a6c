// The optics and susceptibility views.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "views/chi_view.h"
#include "views/dos_view.h"
#include "views/opt_view.h"
#include "views/result_kinds.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

// An optics file without interband absorption: only the Drude part of the
// plasma frequency omega_p along xx.
std::string drude_file(int points, double first, double last, double omega_p) {
    std::ostringstream t;
    t.precision(12);
    t << "<FILE=OPTFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n<SECTION=DATA>\n";
    t << " " << points - 1 << " " << first << " " << last << " 0 0\n";
    for (int c = 0; c < 9; ++c) t << (c == 0 ? omega_p : 0.0) << (c == 8 ? "\n" : " ");
    for (int c = 0; c < 9; ++c) t << 0.0 << (c == 8 ? "\n" : " ");
    for (int k = 0; k < points; ++k) {
        t << first + (last - first) * k / (points - 1);
        for (int c = 0; c < 9; ++c) t << " 0";
        t << "\n";
    }
    return t.str();
}

// Re eps(w) = 1 - omega_p^2 / (w^2 + gamma^2) when only the free carriers
// absorb, in either unit (omega_p and gamma typed in the unit shown).
TEST(OptView, ADrudeOnlyFileGivesTheDrudeRealPart) {
    TempFolder folder;
    const double wp = 0.5, gamma_ry = 0.001;
    const std::string path = folder.write("drude.opt", drude_file(41, 0.0, 1.0, wp));
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        ResultViewTree tree(kOptics);
        tree.setup_name = "cu";
        OptOptions o;
        o.unit = unit;
        ASSERT_EQ(load_opt_results(path, tree, o), "");
        const double f = unit == 1 ? 13.6058 : 1.0;
        EXPECT_NEAR(read_number(o.omega[0], ""), wp * f, 1e-6);
        EXPECT_NEAR(read_number(o.gamma, ""), gamma_ry * f, 1e-9);
        OptRanges ranges;
        const auto built = build_opt_table(tree, o, path, ranges);
        ASSERT_TRUE(built.ok()) << built.message;
        const glemmar::CImportData& t = *built.record;
        EXPECT_EQ(t.LastRow, 40);  // every row filled
        ASSERT_EQ(t.ColumnCount, 6);
        EXPECT_EQ(t.ColumnTitles->GetVal(4), "Re[eps(w)]xx");
        for (int k = 1; k <= 40; ++k) {
            const double w = cell_number(t, k, 1) / f;
            EXPECT_NEAR(w, k / 40.0, 1e-9);
            EXPECT_NEAR(cell_number(t, k, 4), 1 - wp * wp / (w * w + gamma_ry * gamma_ry), 1e-5 * (1 + wp * wp / (w * w)));
        }
        // The interband part is 0: its range becomes 0 .. 1; Re never
        // starts above -5.
        EXPECT_EQ(ranges.high[0], 1.0);
        EXPECT_EQ(ranges.low[2], -5.0);
        const auto page = build_opt_page(tree, o, t, ranges, ViewPalette::defaults());
        ASSERT_TRUE(page.ok()) << page.message;
        EXPECT_EQ(page.record->AxisCounts->GetVal(1, 2, 1), 3);
        EXPECT_EQ(page.record->AxisTitles->GetVal(3, 1, 2, 1), "ThroughZero");
        EXPECT_EQ(page.record->Texts->GetVal(1, 1, 1), unit == 1 ? "Frequency, eV" : "Frequency, Ry");
        EXPECT_EQ(page.record->CurveColors->GetVal(1, 1, 1, 1), ViewPalette::defaults().blue);
    }
}

TEST(OptView, EditsWithoutNumbersAndNoTickedComponentStopTheBuild) {
    TempFolder folder;
    const std::string path = folder.write("drude.opt", drude_file(11, 0.0, 1.0, 0.5));
    ResultViewTree tree(kOptics);
    OptOptions o;
    ASSERT_EQ(load_opt_results(path, tree, o), "");
    OptRanges ranges;
    o.ticked = {};
    EXPECT_EQ(build_opt_table(tree, o, path, ranges).message, "No tensor component is ticked: tick at least one to draw.");
    o.ticked[4] = true;
    o.gamma = "fast";
    EXPECT_EQ(build_opt_table(tree, o, path, ranges).message, "Drude relax. rate does not hold a number.");
    EXPECT_NE(switch_opt_unit(o, 1), "");
    EXPECT_EQ(o.unit, 0);
    o.gamma = "0.001";
    ASSERT_EQ(switch_opt_unit(o, 1), "");
    ASSERT_EQ(switch_opt_unit(o, 0), "");
    EXPECT_NEAR(read_number(o.gamma, ""), 0.001, 1e-7);
    const auto built = build_opt_table(tree, o, path, ranges);
    ASSERT_TRUE(built.ok()) << built.message;
    EXPECT_EQ(built.record->ColumnTitles->GetVal(2), "Im[eps(w)]yy");
}

TEST(ChiView, ComponentListsFollowTheSpins) {
    EXPECT_EQ(chi_components(1, 1).size(), 1u);
    const auto all = chi_components(2, 2);
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front().name, "nn");
    EXPECT_EQ(all.back().name, "--");
    EXPECT_EQ(all[2].name, "+-");
    EXPECT_EQ(all[2].first, 1);
    EXPECT_EQ(all[2].second, -1);
    EXPECT_EQ(chi_components(2, 1).size(), 4u);
}

TEST(ChiView, AFileWithoutItsDataSectionIsRefused) {
    TempFolder folder;
    ResultViewTree tree(kSusceptibility);
    ChiOptions o;
    ChiLoaded loaded;
    const std::string path = folder.write("cu.chi", "<FILE=CHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\nnq = 1\n");
    const std::string message = load_chi_results(path, tree, o, loaded);
    EXPECT_NE(message.find("cu.chi"), std::string::npos) << message;
    EXPECT_FALSE(tree.built());
}

}  // namespace
}  // namespace nalbora::views
