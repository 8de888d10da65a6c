// Band gap and band windows of the valence panel: which bands count as
// filled, inside or empty, including the strict edges and the spin-orbit
// pairing of spinor bands.
#include "bands/band_window.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <vector>

namespace bands {
namespace {

// Energies e[ik][j] stored as EBND(j, ik).
struct Table {
    std::vector<double> store;
    BandTable view;
    Table(const std::vector<std::vector<double>>& e, int nband, int nspin, int norbs = 1) {
        const int ld = nband * nspin;
        for (const auto& k : e) store.insert(store.end(), k.begin(), k.end());
        view = BandTable{store, ld, nband, nspin, norbs, static_cast<int>(e.size())};
    }
};

TEST(BandLimits, MovesTheLevelIntoAGapOfAnEvenCountOnly) {
    // Two k-points, four bands, one spin: filled bands reach -0.2, empty
    // bands start at 0.3.
    Table t({{-1.0, -0.2, 0.3, 1.0}, {-0.8, -0.5, 0.5, 1.2}}, 4, 1);
    struct Case {
        double zel;
        bool moved;
        double ef;
    };
    for (const Case& c : {Case{4.0, true, 0.05}, Case{7.0, false, 9.0}, Case{4.0 + 1e-11, true, 0.05},
                          Case{4.0 - 1e-11, false, 9.0}, Case{8.0, false, 9.0}}) {
        double ef = 9.0;
        auto r = engine::testing::run_until_stop([&] { EXPECT_EQ(GET_BAND_LIMITS(t.view, ef, c.zel), c.moved); });
        EXPECT_DOUBLE_EQ(ef, c.ef) << c.zel;
        if (c.moved) {
            ASSERT_EQ(r.lines().size(), 2u);
            EXPECT_EQ(r.lines()[0], " Semiconducting band structure discovered --------->");
            EXPECT_EQ(r.lines()[1], " dielectric gap value is      0.5000000 Ry ;      6.8029000 eV");
        } else {
            EXPECT_TRUE(r.printed.empty());
        }
    }
}

TEST(BandLimits, TouchingBandsAreNoGap) {
    Table t({{-1.0, 0.3}, {-0.5, 0.4}}, 2, 1);  // gap from -0.5 to 0.3
    Table touching({{-1.0, 0.3}, {0.3, 0.4}}, 2, 1);
    double ef = 2.0;
    auto r = engine::testing::run_until_stop([&] { GET_BAND_LIMITS(touching.view, ef, 2.0); });
    EXPECT_EQ(ef, 2.0);
    EXPECT_TRUE(r.printed.empty());
    r = engine::testing::run_until_stop([&] { GET_BAND_LIMITS(t.view, ef, 2.0); });
    EXPECT_DOUBLE_EQ(ef, -0.1);
}

TEST(BandWindow, ClassifiesBandsWithStrictEdges) {
    // Three bands; band 2 touches the lower edge -0.5 at k-point 2, band 3
    // touches the upper edge 0.5 at k-point 1.
    Table t({{-2.0, -0.6, 0.5}, {-1.5, -0.5, 0.9}}, 3, 1);
    BandWindow w;
    auto r = engine::testing::run_until_stop([&] { w = GET_BAND_WINDOW(t.view, 0.0, -0.5, 0.5); });
    EXPECT_EQ(w.nbot, 2);
    EXPECT_EQ(w.ntop, 3);
    EXPECT_EQ(w.nwin, 2);
    ASSERT_EQ(r.lines().size(), 3u);
    EXPECT_EQ(r.lines()[0], " Bands window:     1.0000000; from     -0.5000000 to      0.5000000");
    EXPECT_EQ(r.lines()[1], " Bands window: # of fully filled bands (nff) =   1");
    EXPECT_EQ(r.lines()[2], " Bands window: # of bands for DMFT run (nef) =   2");

    r = engine::testing::run_until_stop([&] { w = GET_BAND_WINDOW2(t.view, 0.0, -5.0, 5.0); });
    EXPECT_EQ(w.nbot, 1);
    EXPECT_EQ(w.ntop, 3);
    EXPECT_EQ(w.nwin, 3);
    EXPECT_EQ(r.lines()[2], " Bands window: # of bands crossing  EF (nef) =   3");

    // The default window of the task files, (-1e7, 1e7): wider fields, no
    // asterisks.
    r = engine::testing::run_until_stop([&] { w = GET_BAND_WINDOW(t.view, 0.0, -1.0e7, 1.0e7); });
    EXPECT_EQ(r.lines()[0], " Bands window:20000000.0000000; from -10000000.0000000 to 10000000.0000000");
}

TEST(BandWindow, SpinChannelsAndSpinorPairs) {
    // nspin 2: spin 1 has two bands below -0.5, spin 2 only one; spin 2's
    // band 3 lies above 0.5, spin 1's band 3 does not.
    // EBND order: (b1s1, b1s2, b2s1, b2s2, b3s1, b3s2, b4s1, b4s2)
    Table spins({{-2, -2, -1, 0, 0.2, 0.7, 1, 1}}, 4, 2);
    BandWindow w;
    engine::testing::run_until_stop([&] { w = GET_BAND_WINDOW(spins.view, 0.0, -0.5, 0.5); });
    EXPECT_EQ(w.nbot, 2);  // the spin with fewer filled bands
    EXPECT_EQ(w.ntop, 3);  // the spin with the higher upper boundary
    // Spinor bands u = 1..6 of three bands per spin: u = 1..3 below, u = 5, 6
    // above: ulo = 3 rounds down to one filled pair, uhi = 5 rounds up to 3.
    Table spinor({{-2, -1.5, -1, 0, 1, 2}}, 3, 2, 2);
    engine::testing::run_until_stop([&] { w = GET_BAND_WINDOW(spinor.view, 0.0, -0.5, 0.5); });
    EXPECT_EQ(w.nbot, 2);
    EXPECT_EQ(w.ntop, 2);
    EXPECT_EQ(w.nwin, 1);
}

}  // namespace
}  // namespace bands
