// FLEX kernels: the occupied and empty parts add up to the whole-tetrahedron
// bin moments, the window weights are differences of linear-tetrahedron
// weights, and the derivative kernel follows the cut by the level.
#include "tetrahedra/flex_kernels.h"
#include "tetrahedra/occupation_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tetrahedra {
namespace {

using X4 = std::array<double, 4>;

// The four corner coordinates of a tetrahedron sum to one, so the first corner's share is the
// total b[0] less the shares of the other three.
X4 corners_of(const Block& b) { return {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]}; }

TEST(FlexBins, RegionsAddUpToTheWholeTetrahedron) {
    // With mu = 0.1 two corners lie below the level and two above, so both regions hold volume and
    // the sum tests a real cut.
    const X4 e{0.61, -0.2, 0.05, 0.33};
    const double mu = 0.1, q = 1.4, v = 0.6;
    const std::vector<double> mesh{-0.9, -0.5, 0.2, 0.7};
    const auto out = TTR_FLX1(e, mu, q, mesh, 3, v, 2);
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = q - e[n];
    for (int i = 0; i < 3; ++i) {
        const auto whole = TTR_BINMOM(x, v, mesh[i], mesh[i + 1], 2);
        for (int m = 0; m <= 2; ++m) {
            const X4 ref = corners_of(whole[m]);
            for (int j = 0; j < 4; ++j)
                // Equal up to the regularisation of the logarithm (1e-8 under the root).
                EXPECT_NEAR(out.at(j, 0, m, i) + out.at(j, 1, m, i), ref[j], 1e-7 * (1 + std::fabs(ref[j])))
                    << "bin " << i << " power " << m << " corner " << j;
        }
    }
    // Three bins use four edges; index 3 has no upper edge and must stay exactly zero.
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 2; ++r)
            for (int m = 0; m <= 2; ++m) EXPECT_EQ(out.at(j, r, m, 3), 0.0);
}

TEST(FlexBins, EmptyPartsAndNoBins) {
    const X4 below{-0.6, -0.3, -0.4, -0.2};
    const std::vector<double> mesh{0.0, 0.5};
    const auto out = TTR_FLX1(below, 0.0, 1.0, mesh, 1, 1.0, 1);
    for (int j = 0; j < 4; ++j)
        for (int m = 0; m <= 1; ++m) {
            // Every corner lies below mu = 0, so region 1 has no volume and must be an exact zero,
            // not a rounding remainder.
            EXPECT_EQ(out.at(j, 1, m, 0), 0.0);
            EXPECT_NE(out.at(j, 0, m, 0), 0.0);
        }
    // The bin count decides, not the mesh: two edges are still passed here, but with a count of 0
    // nothing may be accumulated.
    const auto none = TTR_FLX1(below, 0.0, 1.0, mesh, 0, 1.0, 1);
    for (double x : none.values) EXPECT_EQ(x, 0.0);
    EXPECT_TRUE(TTR_FLXBINS(below, 1.0, mesh, 0, 1).empty());
}

TEST(FlexDerivative, WholeOrNothingByTheSignOfTheFrequency) {
    const X4 above{0.6, 0.3, 0.4, 0.2};
    // Zero frequency takes the same branch as a negative one: a tetrahedron above the level counts
    // whole, one below it gives nothing.
    for (double w : {-0.1, 0.0}) {
        const auto r = TTR_FLX2(above, 0.0, w, 0.5);
        X4 x{};
        for (int n = 0; n < 4; ++n) x[n] = w - above[n];
        Block a, b;
        TTR_RESWGT(x, 0.5, a, b);
        // Only the second block of TTR_RESWGT is the reference; the first is filled but not
        // compared.
        const X4 ref = corners_of(b);
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(r[j], ref[j], 1e-12 * (1 + std::fabs(ref[j])));
        const auto none = TTR_FLX2({-0.6, -0.3, -0.4, -0.2}, 0.0, w, 0.5);
        EXPECT_EQ(none, (X4{0, 0, 0, 0}));
    }
    // 0.05 is still under the lowest corner, 0.2, so the zero comes from the sign of the frequency
    // and not from passing a corner energy.
    EXPECT_EQ(TTR_FLX2(above, 0.0, 0.05, 0.5), (X4{0, 0, 0, 0}));
}

TEST(FlexWindow, VolumeBetweenTwoSurfaces) {
    const X4 e{0.61, -0.2, 0.05, 0.33};
    const double mu = 0.1, v = 0.7;
    EXPECT_EQ(TTR_FLX3(e, mu, mu, v), (X4{0, 0, 0, 0}));
    for (double w : {-0.25, -0.05, 0.1, 0.4}) {
        const auto r = TTR_FLX3(e, mu, mu + w, v);
        // Ordering the two levels keeps the expected volume positive for either sign of w: w =
        // -0.25 gives the window from -0.15 to 0.1. Scheme 'T' is needed because 'B' would add a
        // correction proportional to the DOS at each level.
        const auto hi = TTR_INTSEL(e, std::max(mu, mu + w), v, 'T'), lo = TTR_INTSEL(e, std::min(mu, mu + w), v, 'T');
        // Slivers below 1e-8 in volume are dropped by the second cut.
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(r[j], hi.w[j] - lo.w[j], 1e-8) << w << " corner " << j;
    }
}

}  // namespace
}  // namespace tetrahedra
