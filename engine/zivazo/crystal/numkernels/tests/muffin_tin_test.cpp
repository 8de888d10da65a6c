#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "numkernels/muffin_tin.h"

namespace {

using numkernels::BLOWMTS;
using V = std::array<double, 3>;

std::vector<double> grow(const std::vector<double>& wr, const std::vector<double>& tau, double edge) {
    std::vector<double> rmt(wr.size(), -1.0);
    BLOWMTS(wr, rmt, V{edge, 0, 0}, V{0, edge, 0}, V{0, 0, edge}, tau, static_cast<int>(wr.size()));
    return rmt;
}

TEST(Blowmts, OneAtomTouchesItsOwnImages) {
    for (double wr : {0.3, 1.0, 7.0}) {
        EXPECT_NEAR(grow({wr}, {0.0, 0.0, 0.0}, 2.5)[0], 1.25, 1e-12) << wr;
        EXPECT_NEAR(grow({wr}, {0.7, -3.1, 9.0}, 2.5)[0], 1.25, 1e-12) << wr;
    }
    // Face-centred cell: nearest image at a / sqrt 2 (primitive vectors).
    std::vector<double> rmt(1);
    BLOWMTS(std::vector<double>{1.0}, rmt, V{0, 2, 2}, V{2, 0, 2}, V{2, 2, 0}, std::vector<double>{0, 0, 0}, 1);
    EXPECT_NEAR(rmt[0], std::sqrt(8.0) / 2.0, 1e-12);
}

TEST(Blowmts, RadiiInTheRatioOfTheRelativeRadii) {
    // The closest pair fixes the first pass: 2d/3 and d/3.
    const auto rmt = grow({2.0, 1.0}, {1.0, 1.0, 1.0, 2.5, 1.0, 1.0}, 10.0);
    EXPECT_NEAR(rmt[0], 1.0, 1e-12);
    EXPECT_NEAR(rmt[1], 0.5, 1e-12);
}

TEST(Blowmts, GrowsUntilItTouchesAFrozenSphere) {
    // A and B touch first; C then grows to its distance from B minus B's radius.
    const auto rmt = grow({1.0, 1.0, 1.0}, {0, 0, 0, 1.0, 0, 0, 3.0, 0, 0}, 20.0);
    EXPECT_NEAR(rmt[0], 0.5, 1e-12);
    EXPECT_NEAR(rmt[1], 0.5, 1e-12);
    EXPECT_NEAR(rmt[2], 1.5, 1e-12);
}

TEST(Blowmts, NeighboursAcrossTheCellBoundary) {
    // 0.2 and 3.9 in a cell of edge 4 are 0.3 apart through the boundary;
    // giving the second atom as -0.1 must not change that.
    for (double x2 : {3.9, -0.1, 7.9}) {
        const auto rmt = grow({1.0, 2.0}, {0.2, 0.5, 0.5, x2, 0.5, 0.5}, 4.0);
        EXPECT_NEAR(rmt[0], 0.1, 1e-12) << x2;
        EXPECT_NEAR(rmt[1], 0.2, 1e-12) << x2;
    }
}

TEST(Blowmts, SkewedCellsTouchTheirNearestImage) {
    // a2 - 3 a1 = (0.2, 1, 0) is the shortest lattice vector, though no sum of
    // 0 or 1 times each lattice vector comes near it; given a2 + a1 or a3 + 5 a1
    // in place of a2 or a3 the lattice is the same.
    const V a1{2, 0, 0}, a3{0, 0, 10};
    const double shortest = std::sqrt(0.2 * 0.2 + 1.0);
    for (const V& a2 : {V{6.2, 1, 0}, V{8.2, 1, 0}, V{-13.8, 1, 0}}) {
        std::vector<double> rmt(1);
        BLOWMTS(std::vector<double>{1.0}, rmt, a1, a2, a3, std::vector<double>{0.3, 0.4, 0.5}, 1);
        EXPECT_NEAR(rmt[0], shortest / 2.0, 1e-12) << a2[0];
    }
    // Two atoms: the second sits at a2 - 3 a1 from the first's image across
    // the skewed face, 0.5 (a2 - 3 a1) away; weights 2:1 split that gap 2:1.
    std::vector<double> rmt(2);
    const V a2{6.2, 1, 0};
    BLOWMTS(std::vector<double>{2.0, 1.0}, rmt, a1, a2, a3,
            std::vector<double>{0, 0, 0, 0.5 * (6.2 - 6.0) + 2 * 6.2, 0.5 + 2.0, 0.0}, 2);
    EXPECT_NEAR(rmt[0], shortest / 3.0, 1e-12);
    EXPECT_NEAR(rmt[1], shortest / 6.0, 1e-12);
}

TEST(Blowmts, StopsAfterAHundredPasses) {
    // In a cell of edge 1e11 no ratio falls below the starting 1e10, so no
    // sphere ever touches another.
    engine::testing::CapturedOutput log;
    EXPECT_THROW(grow({1.0, 1.5}, {0, 0, 0, 5e10, 3e10, 2e10}, 1e11), engine::RunStop);
    const std::string out = log.str();
    EXPECT_EQ(out.rfind("Terminated in <BLOWMTS>:\nInfinite looping detected in the subroutine.\n"
                        "Passed parameters are\n Natom =            2\n Wr(iatom) =", 0),
              0u)
        << out;
    for (const char* label : {"\n A(i) =", "\n B(i) =", "\n C(i) =", "\n Tau(i,iatom) = "})
        EXPECT_NE(out.find(label), std::string::npos) << label;
}

}  // namespace
