// The representative of q the phonon pass works at: the shortest image over
// the reciprocal lattice, q itself on the zone boundary.

#include "phononmode/qpoint_image.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phononmode {
namespace {

// The reciprocal translations of the fcc cell with the translations
// (1/2,1/2,0), (-1/2,1/2,0), (0,-1/2,1/2) a, in units of 2 pi / a: b_i . t_j
// = delta_ij (the cell of the aluminium phonon runs).
const std::array<Vec3, 3> kFcc{{{1.0, 1.0, 1.0}, {-1.0, 1.0, 1.0}, {0.0, 0.0, 2.0}}};

TEST(ShortestQpoint, ReciprocalVectorsGoToGammaAndZoneBoundaryPointsStay) {
    // Check the basis against its translations first: b_i . t_j = delta_ij.
    const std::array<Vec3, 3> t{{{0.5, 0.5, 0.0}, {-0.5, 0.5, 0.0}, {0.0, -0.5, 0.5}}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0.0;
            for (int k = 0; k < 3; ++k) d += kFcc[i][k] * t[j][k];
            ASSERT_NEAR(d, i == j ? 1.0 : 0.0, 1e-15) << i << j;
        }
    struct Case {
        Vec3 q, want;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},     // G: a translation
        {{2.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{2.25, 0.0, 0.0}, {0.25, 0.0, 0.0}},
        {{1.5, 0.5, 0.5}, {0.5, -0.5, -0.5}},  // L + (1,1,1)
        {{5.0, 3.0, 1.0}, {0.0, 0.0, 0.0}},     // far: several rounds
        {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},     // X stays (ties with (-1,0,0))
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},     // L stays
        {{1.0, 0.5, 0.0}, {1.0, 0.5, 0.0}},     // W stays
        {{0.25, 0.0, 0.0}, {0.25, 0.0, 0.0}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const Vec3 got = shortest_qpoint(c.q, kFcc);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-14) << c.q[0] << " " << c.q[1] << " " << c.q[2] << " component " << i;
    }
}

TEST(ShortestQpoint, XGivenOffTheFirstZoneComesToALengthOneImage) {
    // X as (0,1,1): (0,1,1) - (1,1,1) = (-1,0,0) and (0,1,1) - (-1,1,1) =
    // (1,0,0) are equally short, either is X of the first zone.
    const Vec3 got = shortest_qpoint({0.0, 1.0, 1.0}, kFcc);
    EXPECT_NEAR(std::abs(got[0]), 1.0, 1e-14);
    EXPECT_NEAR(got[1], 0.0, 1e-14);
    EXPECT_NEAR(got[2], 0.0, 1e-14);
}

}  // namespace
}  // namespace phononmode
