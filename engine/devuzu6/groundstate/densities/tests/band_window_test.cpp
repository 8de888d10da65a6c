// The band gap and the band window of the task drivers on small hand-made
// band tables: where the Fermi level goes for an insulator, which counts
// leave it alone, how the filled bands and the window are counted in each
// spin and with spin-orbit coupling, and the tables that cannot be counted.

#include "densities/band_window.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;

// A table from its k-points, each the list of its rows.
MainPanelBands table(int nband, int nspin, int norbs, const std::vector<std::vector<double>>& points) {
    MainPanelBands b;
    b.nband = nband;
    b.nspin = nspin;
    b.norbs = norbs;
    b.nkpt = static_cast<int>(points.size());
    for (const auto& rows : points) {
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(nband * nspin));
        b.ebnd.insert(b.ebnd.end(), rows.begin(), rows.end());
    }
    return b;
}

TEST(EfermiGap, AnEvenCountWithAGapPutsTheLevelAboveTheValenceTop) {
    // Four filled bands whose top (0.30 Ry) lies at the second point, the
    // empty bottom (0.50 Ry) at the first: the gap is indirect.
    const MainPanelBands insulator = table(6, 1, 1, {{-0.5, 0.0, 0.1, 0.2, 0.5, 0.9}, {-0.4, 0.05, 0.2, 0.3, 0.6, 1.0}});
    // Two spins, each with a gap of its own: the third band of spin 1 dips
    // to 0.28 Ry at the second point, below the top of spin 2's second band
    // (0.30 Ry), so the crystal is a metal.
    const MainPanelBands spin_metal = table(3, 2, 1, {{0.0, 0.0, 0.1, 0.3, 0.6, 0.7}, {0.0, 0.0, 0.1, 0.3, 0.28, 0.7}});
    struct Case {
        const char* what;
        double nel;
        const MainPanelBands* bands;
        bool gap;
    };
    const Case cases[] = {
        {"insulator", 8.0, &insulator, true},
        {"odd count", 7.0, &insulator, false},
        {"fractional count", 8.5, &insulator, false},
        {"count above the bands", 14.0, &insulator, false},
        {"a metal in one spin", 4.0, &spin_metal, false},
    };
    for (const auto& c : cases) {
        double ef = 0.123;
        bool found = false;
        const auto r = run_until_stop([&] { found = EFERMI_GAP(ef, c.nel, *c.bands); });
        EXPECT_FALSE(r.stopped) << c.what << r.message;
        EXPECT_EQ(found, c.gap) << c.what;
        if (!c.gap) {
            EXPECT_EQ(ef, 0.123) << c.what;
            EXPECT_EQ(r.printed, "") << c.what;
            continue;
        }
        EXPECT_DOUBLE_EQ(ef, 0.3 + 1e-6) << c.what;
        // 0.2 Ry = 2.72116 eV with the routine's 13.6058 eV/Ry.
        EXPECT_EQ(r.printed, " Semiconducting band structure discovered --------->\n"
                             " dielectric gap value is      0.2000000 Ry ;      2.7211600 eV\n")
            << c.what;
    }
    // An overlap across the mesh: the valence top at the first point lies
    // above the conduction bottom at the second.
    MainPanelBands overlap = table(2, 1, 1, {{0.0, 0.6}, {0.7, 0.8}});
    double ef = 0.5;
    EXPECT_FALSE(EFERMI_GAP(ef, 2.0, overlap));
    EXPECT_EQ(ef, 0.5);
}

// Without k-points there is no band edge: the level stays, nothing is read
// (the table is empty) and nothing is printed.
TEST(EfermiGap, APanelWithoutPointsLeavesTheLevel) {
    MainPanelBands none;
    none.nband = 6;
    double ef = 0.4;
    const auto r = run_until_stop([&] { EXPECT_FALSE(EFERMI_GAP(ef, 8.0, none)); });
    EXPECT_FALSE(r.stopped) << r.message;
    EXPECT_EQ(ef, 0.4);
    EXPECT_EQ(r.printed, "");
}

TEST(BandCounts, FilledBandsAndTheWindowInEachSpinAndWithSpinOrbit) {
    struct Case {
        const char* what;
        MainPanelBands bands;
        double ef, window;
        BandCounts expected;
    };
    const Case cases[] = {
        // Every band reaches into ef +- window somewhere.
        {"metal, all bands in the window", table(3, 1, 1, {{-0.4, 0.0, 0.4}, {-0.3, 0.1, 0.3}}), 0.0, 0.5, {3, 1, 3}},
        // Band 1 below, band 4 above at both points: window 2..3.
        {"one spin", table(4, 1, 1, {{-0.9, -0.2, 0.2, 0.8}, {-0.7, -0.1, 0.3, 0.9}}), 0.0, 0.5, {3, 2, 2}},
        // Rows (band, spin): band 2 is below in spin 1 only, band 3 above
        // in spin 1 only, band 4 above in both.  Filled: band 1; the window
        // ends before band 4.
        {"two spins", table(4, 2, 1, {{-0.9, -0.9, -0.6, -0.2, 0.6, 0.2, 0.9, 0.9}, {-0.8, -0.8, -0.7, -0.1, 0.7, 0.1, 0.8, 0.8}}),
         0.0, 0.5, {3, 2, 2}},
        // Spinor rows: rows 1..7 below, 9..10 above (rlow 7, rhigh 9):
        // nff = 3, top = 5.
        {"spin-orbit", table(5, 2, 2, {{-2.0, -1.9, -1.8, -1.7, -1.6, -1.5, -1.4, 0.0, 1.0, 1.1}}), 0.0, 0.5, {4, 4, 1}},
    };
    for (const auto& c : cases) {
        BandCounts got;
        const auto r = run_until_stop([&] { got = BAND_COUNTS(c.ef, c.window, c.bands); });
        ASSERT_FALSE(r.stopped) << c.what << r.message;
        EXPECT_EQ(got.last, c.expected.last) << c.what;
        EXPECT_EQ(got.first, c.expected.first) << c.what;
        EXPECT_EQ(got.ncross, c.expected.ncross) << c.what;
        const auto i4 = [](int n) { return std::string(4 - std::to_string(n).size(), ' ') + std::to_string(n); };
        EXPECT_EQ(r.printed, " LR information: # of fully filled bands (nff) =" + i4(c.expected.first - 1) +
                                 "\n LR information: # of bands crossing  EF (nef) =" + i4(c.expected.ncross) + "\n")
            << c.what;
    }
}

// Tables that cannot be counted stop, saying why: a panel without k-points
// (every band would be both filled and empty) and a table shorter than its
// counts.
TEST(BandCounts, TablesThatCannotBeCountedStop) {
    MainPanelBands none;
    none.nband = 4;
    const auto a = run_until_stop([&] { BAND_COUNTS(0.0, 0.5, none); });
    EXPECT_TRUE(a.stopped);
    EXPECT_NE(a.printed.find("Terminated in <BAND_COUNTS>"), std::string::npos) << a.printed;
    EXPECT_NE(a.printed.find("no k-points"), std::string::npos) << a.printed;

    MainPanelBands short_table = table(2, 1, 1, {{0.0, 1.0}});
    short_table.nkpt = 2;
    for (int which = 0; which < 2; ++which) {
        double ef = 0.5;
        const auto b = run_until_stop([&] {
            if (which == 0) BAND_COUNTS(0.0, 0.5, short_table);
            else EFERMI_GAP(ef, 2.0, short_table);
        });
        EXPECT_TRUE(b.stopped) << which;
        EXPECT_NE(b.printed.find("holds 2 energies, not 2 bands x 1 spins x 2 k-points."), std::string::npos) << b.printed;
    }
}

}  // namespace
}  // namespace devuzu6
