#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/unique_temp_path.h"
#include "lorvex/conversions.h"
#include "kestiva_views/spectral_records.h"
#include "spectral_file.h"

namespace kestiva::views {
namespace {

namespace fs = std::filesystem;
using readers::SpectralSums;

// Sums of three points: frequency p, and per function f the value
// (f + 1) * (p - 1) (both signs) except Re Gff, which is flat at 2.
SpectralSums three_points() {
    SpectralSums s;
    s.allocate(2);
    auto columns = s.columns();
    for (std::size_t p = 0; p < 3; ++p) {
        const_cast<std::vector<double>&>(*columns[0])[p] = 0.5 * static_cast<double>(p);
        for (std::size_t f = 0; f < 8; ++f)
            const_cast<std::vector<double>&>(*columns[f + 1])[p] =
                f == 1 ? 2.0 : static_cast<double>(f + 1) * (static_cast<double>(p) - 1.0);
    }
    return s;
}

TEST(SpectralRecords, NineColumnTable) {
    FunctionRanges ranges{};
    const SpectralSums sums = three_points();
    const auto table = build_spectral_table(sums, 2, ResultKind::rew, "ReW Data of Bethe", ranges);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Name, "ReW Data of Bethe");
    EXPECT_EQ(table->LastRow, 2);
    EXPECT_EQ(table->ColumnCount, 9);
    const std::array<std::string, 9> titles = {"Frequency",  "Im[Gff(w)]", "Re[Gff(w)]", "Im[Gcc(w)]", "Re[Gcc(w)]",
                                               "Im[Del(w)]", "Re[Del(w)]", "Im[Sig(w)]", "Re[Sig(w)]"};
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(table->ColumnTitles->GetVal(c), titles[static_cast<std::size_t>(c) - 1]);
        EXPECT_EQ(table->ColumnKinds->GetVal(c), c == 1 ? 1 : 2);
        EXPECT_EQ(table->ColumnFlags->GetVal(c), 1);
    }
    EXPECT_EQ(table->Cells->GetVal(1, 1), "0.5");
    EXPECT_EQ(table->Cells->GetVal(2, 9), "8.0");
    EXPECT_EQ(table->Cells->GetVal(0, 4), "-3.0");
    // Ranges: a flat function is widened by one upwards.
    EXPECT_EQ(ranges[0], (std::array<double, 2>{-1.0, 1.0}));
    EXPECT_EQ(ranges[1], (std::array<double, 2>{2.0, 3.0}));
    EXPECT_EQ(ranges[7], (std::array<double, 2>{-8.0, 8.0}));
}

// The default tree: one page named after the set-up ("ImW Page of " and
// its name), graphs Im Gff and Re Gff against the frequency; a zero line
// only for a function of both signs.
TEST(SpectralRecords, DefaultPage) {
    FunctionRanges ranges{};
    const auto table = build_spectral_table(three_points(), 2, ResultKind::imw, "t", ranges);
    const SpectralTree tree = default_tree(ResultKind::imw, "Bethe01");
    EXPECT_EQ(tree.table_name, "ImW Data of Bethe01");
    std::string message;
    const auto page = build_spectral_pages(tree, ResultKind::imw, ranges, "0", "10", message);
    ASSERT_TRUE(page) << message;
    EXPECT_EQ(page->PageCount, 1);
    EXPECT_EQ(page->PageNames->GetVal(1), "ImW Page of Bethe01");
    EXPECT_EQ(page->GraphCounts->GetVal(1), 2);
    EXPECT_EQ(page->RegionNames->GetVal(1, 1), "Im[Gff(iw)] 01");
    EXPECT_EQ(page->XColumn->GetVal(1, 1, 1, 1), "ImW Data of Bethe01::Frequency");
    EXPECT_EQ(page->YColumn->GetVal(1, 1, 1, 1), "ImW Data of Bethe01::Im[Gff(iw)]");
    EXPECT_EQ(page->YColumn->GetVal(1, 1, 2, 1), "ImW Data of Bethe01::Re[Gff(iw)]");
    EXPECT_EQ(page->AxisCounts->GetVal(1, 1, 1), 3) << "Im Gff takes both signs";
    EXPECT_EQ(page->AxisTitles->GetVal(3, 1, 1, 1), "ThroughZero");
    EXPECT_EQ(page->AxisCounts->GetVal(1, 2, 1), 2) << "Re Gff stays above zero";
    EXPECT_EQ(page->AxisRanges->GetVal(1, 1, 1, 1, 1), 0.0);
    EXPECT_EQ(page->AxisRanges->GetVal(2, 1, 1, 1, 1), 10.0);
    // Re Gff on 2 .. 3 with a twentieth of room at both ends.
    EXPECT_DOUBLE_EQ(page->AxisRanges->GetVal(1, 2, 1, 2, 1), 1.95);
    EXPECT_DOUBLE_EQ(page->AxisRanges->GetVal(2, 2, 1, 2, 1), 3.05);
    EXPECT_EQ(page->Texts->GetVal(1, 1, 1), "Imaginary Frequency");
    EXPECT_EQ(page->Texts->GetVal(2, 2, 1), "Re[Gff(iw)]");
    EXPECT_EQ(page->TextAngles->GetVal(2, 2, 1), 90.0);
    EXPECT_EQ(page->TextPositions->GetVal(1, 1, 1).im, 100 + 12.0 * 2);
}

// Four graphs share a page in two rows and two columns: the labels follow
// the rows (the frequency below its own graph, not in the graph under it)
// and are sized for the columns; a page of three graphs stacks them.
TEST(SpectralRecords, LabelsOfAGraphStayWithItOnAPageOfFour) {
    EXPECT_EQ(page_grid(1), (std::pair{1, 1}));
    EXPECT_EQ(page_grid(3), (std::pair{3, 1}));
    EXPECT_EQ(page_grid(4), (std::pair{2, 2}));
    FunctionRanges ranges{};
    build_spectral_table(three_points(), 2, ResultKind::imw, "t", ranges);
    SpectralTree tree = default_tree(ResultKind::imw, "Bethe01");
    tree.pages.front().graphs = {"Im[Gff(iw)] 01", "Re[Gff(iw)] 02", "Im[Sig(iw)] 03", "Re[Sig(iw)] 04"};
    std::string message;
    const auto page = build_spectral_pages(tree, ResultKind::imw, ranges, "0", "10", message, 2.0);
    ASSERT_TRUE(page) << message;
    for (int g = 1; g <= 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(page->TextPositions->GetVal(1, g, 1).im, 100 + 12.0 * 2);
        EXPECT_EQ(page->TextPositions->GetVal(3, g, 1).im, 5.0 * 2);
        for (int t = 1; t <= 3; ++t) EXPECT_EQ(page->TextSizes->GetVal(t, g, 1), 10.0);
    }
}

// An imaginary part keeps one sign: its axis reaches zero with room above,
// so the gap between two Hubbard bands reads as zero with the zero line,
// not as the frame's edge; a real part is scaled to its own range.  A
// value summed over several states says so in its graph's label, and one
// given per state on its axis.
TEST(SpectralRecords, ImaginaryPartsReachZeroAndSumsSayHowManyStates) {
    for (const auto& [function, low, high, from, to] :
         {std::tuple{0, -3.7, -0.2, -3.885, 0.185}, std::tuple{6, 0.5, 2.5, 0.0 - 0.125, 2.625},
          std::tuple{1, 2.0, 3.0, 1.95, 3.05}, std::tuple{3, -1.0, 1.0, -1.1, 1.1}}) {
        SCOPED_TRACE(function);
        const std::array<double, 2> axis = function_axis_range(function, {low, high});
        EXPECT_DOUBLE_EQ(axis[0], from);
        EXPECT_DOUBLE_EQ(axis[1], to);
    }
    FunctionRanges ranges{};
    build_spectral_table(three_points(), 2, ResultKind::rew, "t", ranges);
    ranges[0] = {-3.7, -0.2};
    std::string message;
    const auto page = build_spectral_pages(default_tree(ResultKind::rew, "b"), ResultKind::rew, ranges, "-3", "3", message, 2.0);
    ASSERT_TRUE(page) << message;
    EXPECT_EQ(page->AxisCounts->GetVal(1, 1, 1), 3);
    EXPECT_EQ(page->AxisTitles->GetVal(3, 1, 1, 1), "ThroughZero");
    EXPECT_EQ(page->Texts->GetVal(3, 1, 1), "Im[Gff(w)], summed over 2 states");
    EXPECT_EQ(page->Texts->GetVal(2, 1, 1), "Im[Gff(w)]");
    const auto single = build_spectral_pages(default_tree(ResultKind::rew, "b"), ResultKind::rew, ranges, "-3", "3", message);
    EXPECT_EQ(single->Texts->GetVal(3, 1, 1), "Im[Gff(w)]");

    // The hybridisation and the self-energy are one orbital's: given per
    // state whatever the count, on the axis and in the label.
    SpectralTree tree;
    tree.table_name = "t";
    tree.pages = {{"p", {"Im[Gff(w)]", "Im[Del(w)]", "Re[Sig(w)]"}}};
    for (const double states : {1.0, 2.0}) {
        const auto mixed = build_spectral_pages(tree, ResultKind::rew, ranges, "-3", "3", message, states);
        ASSERT_TRUE(mixed) << message;
        EXPECT_EQ(mixed->Texts->GetVal(2, 2, 1), "Im[Del(w)] per state");
        EXPECT_EQ(mixed->Texts->GetVal(3, 2, 1), "Im[Del(w)], per state");
        EXPECT_EQ(mixed->Texts->GetVal(2, 3, 1), "Re[Sig(w)] per state");
        EXPECT_EQ(mixed->Texts->GetVal(3, 3, 1), "Re[Sig(w)], per state");
        EXPECT_EQ(mixed->Texts->GetVal(2, 1, 1), "Im[Gff(w)]");
    }
}

TEST(SpectralRecords, TreesTheUserShaped) {
    FunctionRanges ranges{};
    build_spectral_table(three_points(), 2, ResultKind::rew, "t", ranges);
    SpectralTree tree;
    tree.table_name = "mine";
    tree.pages = {{"sigma", {"IM[SIG is what I want", "nothing known"}}, {"empty", {}}};
    std::string message;
    const auto page = build_spectral_pages(tree, ResultKind::rew, ranges, "-2.5", "2.5", message);
    ASSERT_TRUE(page) << message;
    EXPECT_EQ(page->PageCount, 2);
    EXPECT_EQ(page->YColumn->GetVal(1, 1, 1, 1), "mine::Im[Sig(w)]");
    EXPECT_EQ(page->CurveCounts->GetVal(1, 1, 1), 1);
    EXPECT_EQ(page->CurveCounts->GetVal(1, 2, 1), 0) << "a graph naming no function draws no curve";
    EXPECT_EQ(page->AxisRanges->GetVal(2, 2, 1, 2, 1), 1.0);
    EXPECT_EQ(page->GraphCounts->GetVal(2), 0);
    EXPECT_EQ(page->PageNames->GetVal(2), "empty");
    EXPECT_EQ(page->Texts->GetVal(1, 1, 1), "Frequency");

    tree.pages.clear();
    const auto none = build_spectral_pages(tree, ResultKind::rew, ranges, "-2.5", "2.5", message);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->PageCount, 0);

    for (const auto& [wmin, wmax, expected] : {std::tuple{"x", "1", "Syntax error: From:"},
                                               std::tuple{"0", "ten", "Syntax error: To:"},
                                               std::tuple{"", "1", "Syntax error: From:"}}) {
        message.clear();
        EXPECT_FALSE(build_spectral_pages(default_tree(ResultKind::rew, "a"), ResultKind::rew, ranges, wmin, wmax, message));
        EXPECT_EQ(message, expected);
    }
}

// From a file as the model stream writes it: the data pass's sums land in
// the table's cells in column order.
TEST(SpectralRecords, TableFromAFile) {
    const fs::path dir = engine::testing::unique_temp_path("kestiva-views");
    fs::create_directories(dir);
    readers::testing::SpectralFileShape shape;
    shape.nrep = 2;
    shape.lrep = {3, 2};
    shape.nspin = 2;
    shape.nlast = 4;
    const std::string path = (dir / "a.imw").string();
    readers::testing::write_text(path, readers::testing::spectral_text(shape));
    int nlast = 0, error = 0;
    double wfrom = 0, wto = 0;
    readers::VIZ_IMWINFO(nlast, wfrom, wto, path);
    SpectralSums sums;
    sums.allocate(nlast);
    readers::VIZ_IMWDATA(nlast, wfrom, wto, readers::ALL, readers::ALL, sums, error, path);
    ASSERT_EQ(error, 0);
    // Weights 3 and 2, each counted once per spin.
    EXPECT_EQ(sums.states, 2 * (3 + 2));
    FunctionRanges ranges{};
    const auto table = build_spectral_table(sums, nlast, ResultKind::imw, "t", ranges);
    using readers::testing::term;
    // Im Gff of point 3: 3 t(r=1) + 2 t(r=2) summed over both spins.
    double expect = 0;
    for (int s = 1; s <= 2; ++s) expect += 3 * term(3, s, 1, 1) + 2 * term(3, s, 2, 1);
    double cell = 0;
    ASSERT_EQ(lorvex::CString_to_DblVal(table->Cells->GetVal(3, 2), cell), 1);
    EXPECT_NEAR(cell, expect, 1e-6);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestiva::views
