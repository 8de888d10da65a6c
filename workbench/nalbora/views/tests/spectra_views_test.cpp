// The optics and susceptibility views.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

// The interband eps2 rows of an optics file: frequency, then the nine
// components row by row, after the header line and the two plasma lines.
std::vector<std::array<double, 10>> interband_rows(const std::string& path) {
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    for (int skip = 0; skip < 3 && std::getline(in, line); ++skip) {
    }
    std::vector<std::array<double, 10>> rows;
    std::array<double, 10> r{};
    while (in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5] >> r[6] >> r[7] >> r[8] >> r[9]) rows.push_back(r);
    return rows;
}

// The engine's copper optics: a cubic crystal's tensor is the same along
// x, y and z; the plasma frequency lies near the all-electron 9.16 eV; and
// Im eps is the file's interband eps2 plus the Drude term
// wp^2 gamma / (w (w^2 + gamma^2)) of eps = 1 - wp^2 / (w (w + i gamma)).
TEST(OptView, TheCopperOpticsAreCubicAndAddTheDrudeAbsorption) {
    const std::string path = cu_result("cu.opt");
    ResultViewTree tree(kOptics);
    tree.setup_name = "cu";
    OptOptions o;
    ASSERT_EQ(load_opt_results(path, tree, o), "");
    const double wp = read_number(o.omega[0], ""), gamma = read_number(o.gamma, "");
    EXPECT_NEAR(wp * 13.6058, 9.16, 0.05 * 9.16);
    EXPECT_NEAR(read_number(o.omega[4], ""), wp, 1e-9);
    EXPECT_NEAR(read_number(o.omega[8], ""), wp, 1e-9);
    EXPECT_NEAR(read_number(o.omega[1], ""), 0.0, 1e-9);
    o.ticked[4] = o.ticked[8] = true;  // yy, zz beside xx
    OptRanges ranges;
    const auto built = build_opt_table(tree, o, path, ranges);
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportData& t = *built.record;
    ASSERT_EQ(t.ColumnCount, 1 + 5 * 3);
    ASSERT_EQ(t.ColumnTitles->GetVal(2), "Im[eps(w)]xx");
    const auto rows = interband_rows(path);
    ASSERT_EQ(static_cast<int>(rows.size()), t.LastRow + 1);
    double largest = 0;
    for (int k = 1; k <= t.LastRow; ++k) {
        const double w = cell_number(t, k, 1);
        ASSERT_NEAR(w, rows[static_cast<std::size_t>(k)][0], 1e-6);
        const double drude = wp * wp * gamma / (w * (w * w + gamma * gamma));
        const double im = cell_number(t, k, 2);
        EXPECT_NEAR(im - drude, rows[static_cast<std::size_t>(k)][1], 1e-5 * (1 + std::fabs(im))) << w;
        for (int c : {3, 4}) EXPECT_NEAR(cell_number(t, k, c), im, 1e-6 * (1 + std::fabs(im))) << w;
        largest = std::max(largest, im - drude);
    }
    EXPECT_GT(largest, 1.0);  // the d-band absorption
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
