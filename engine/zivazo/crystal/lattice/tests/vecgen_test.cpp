#include <gtest/gtest.h>

#include <cmath>

#include "engine/testing/run_until_stop.h"
#include "lattice/vecgen.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;

TEST(Vecgen, ConnectingVectorsAndCutoffs) {
    // Two sorts: every ordered pair (i, j) maps to TAU(i) - TAU(j); the l
    // cut-offs are the maxima over the pairs that share a vector.
    LatticeInput in = fixture::cell(fixture::sc(), {{0, 0, 0}, {0.5, 0.5, 0.5}});
    in.IS = {1, 2};
    in.LMAXB = {2, 1};
    in.LMAXT = {3, 2};
    in.LMAXV = {4, 2};
    LatticeLists l;
    const auto run = run_until_stop([&] { l = VECGEN(in); });
    ASSERT_FALSE(run.stopped);
    ASSERT_EQ(l.NDVEC, 3);  // 0, +d, -d in order of first appearance
    EXPECT_EQ(l.DVEC[1], (Vec3{-0.5, -0.5, -0.5}));
    EXPECT_EQ(l.idvec(0, 0), 0);
    EXPECT_EQ(l.idvec(1, 1), 0);
    EXPECT_EQ(l.idvec(0, 1), 1);
    EXPECT_EQ(l.idvec(1, 0), 2);
    // Zero vector: pairs (1,1) and (2,2): LMXS = max(2+1+3, 1+1+2) = 6.
    EXPECT_EQ(l.LMXS, (std::vector<int>{6, 5, 5}));
    EXPECT_EQ(l.LMXD, (std::vector<int>{5, 4, 4}));
    EXPECT_EQ(l.LMXV, (std::vector<int>{10, 8, 8}));
    EXPECT_EQ(l.NLMN, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(l.RECLCON, 4 * (49 + 36) + 4);
    EXPECT_EQ(l.RECLMAD, 4 * 121 + 2);
    EXPECT_EQ(l.RVEC[0], (Vec3{0, 0, 0}));
    // Radii hold about NVECS/s and NVECS*s cells (g = 4, s = 2).
    EXPECT_NEAR(l.Rmax, std::cbrt(0.75 * 250 / M_PI) + 1e-4, 1e-12);
    EXPECT_NEAR(l.Gmax, std::cbrt(0.75 * 1000 / M_PI) + 1e-4, 1e-12);
    EXPECT_NEAR(l.ETA, std::sqrt(M_PI) * std::pow(4.0, 1.0 / 6.0), 1e-12);
    EXPECT_EQ(run.lines()[1], " Result from VECGEN for direct/reciprocal spaces -->");
    EXPECT_EQ(run.lines()[5], " Min.energy for using Evald\"s method=" + std::string(run.lines()[5].substr(37)));
    EXPECT_EQ(run.lines()[6], " Total # of connecting vectors found       3");
}

TEST(Vecgen, OneAtomOneTailEnergySelectsTheSmallerSplitting) {
    LatticeInput in = fixture::cell(fixture::sc(), {{0, 0, 0}});
    LatticeLists one, two;
    run_until_stop([&] { one = VECGEN(in); });
    in.NKAP = {2};
    run_until_stop([&] { two = VECGEN(in); });
    EXPECT_NEAR(one.ETA / two.ETA, std::pow(2.5 / 4.0, 1.0 / 6.0), 1e-12);
    EXPECT_GT(one.Rmax, two.Rmax);
}

// Lost accuracy raises NVECS while it may grow; beyond that the warning
// stays a warning and the run goes on with the lists as they are.
TEST(Vecgen, LostAccuracyRaisesNvecsThenCarriesOnWithTheWarning) {
    LatticeInput in = fixture::cell(fixture::fcc(), {{0, 0, 0}});
    in.NVECS = 20;
    LatticeLists l;
    const auto run = run_until_stop([&] { l = VECGEN_ACCURATE(in); });
    ASSERT_FALSE(run.stopped);
    EXPECT_FALSE(accuracy_lost(l));
    EXPECT_NE(run.printed.find("LOST OF ACCURACY DETECTED IN STRUCTURE CONSTANTS"), std::string::npos);
    LatticeLists kept;
    const auto capped = run_until_stop([&] { kept = VECGEN_ACCURATE(in, 30); });
    EXPECT_FALSE(capped.stopped);
    EXPECT_TRUE(accuracy_lost(kept));
    EXPECT_NE(capped.printed.find("LOST OF ACCURACY DETECTED IN STRUCTURE CONSTANTS"), std::string::npos);
}

}  // namespace
