// The lattice vectors the loops' first step makes (VECGEN, shared with the
// newer engine): two atoms give the connecting vectors 0, tau1 - tau2 and
// tau2 - tau1 with the pair records (1,1) = (2,2) = 1, (1,2) = 2, (2,1) = 3,
// whatever the Ewald parameter.

#include "lattice/vecgen.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

namespace devuzu6 {
namespace {

TEST(OlderLatticeVectors, TwoAtomsGiveThreeConnectingVectorsForAnyEwaldParameter) {
    for (double evald : {0.5, 1.0, 2.0}) {
        lattice::LatticeInput in;
        in.PAR = 6.0;
        in.A = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        in.B = in.A;
        in.TAU = {{0.0, 0.0, 0.0}, {0.5, 0.25, 0.125}};
        in.IS = {1, 1};
        in.LMAXB = {1};
        in.LMAXT = {2};
        in.LMAXV = {2};
        in.EVALD = evald;
        in.NKAP = {1};
        in.XKP = {{{0.0, 0.0, 0.0}}};
        engine::testing::CapturedOutput log;
        const lattice::LatticeLists lists = lattice::VECGEN(in);
        ASSERT_EQ(lists.NDVEC, 3) << evald;
        // Records counted from 1: (1,1) = (2,2) = 1, (1,2) = 2, (2,1) = 3.
        EXPECT_EQ(lists.idvec(0, 0), 0);
        EXPECT_EQ(lists.idvec(1, 1), 0);
        EXPECT_EQ(lists.idvec(0, 1), 1);
        EXPECT_EQ(lists.idvec(1, 0), 2);
        const lattice::Vec3 d12{-0.5, -0.25, -0.125};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(lists.DVEC[0][static_cast<std::size_t>(c)], 0.0);
            EXPECT_DOUBLE_EQ(lists.DVEC[1][static_cast<std::size_t>(c)], d12[static_cast<std::size_t>(c)]) << evald;
            EXPECT_DOUBLE_EQ(lists.DVEC[2][static_cast<std::size_t>(c)], -d12[static_cast<std::size_t>(c)]) << evald;
        }
    }
}

}  // namespace
}  // namespace devuzu6
