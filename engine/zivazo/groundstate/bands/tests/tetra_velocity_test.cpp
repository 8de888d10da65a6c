// Velocity in one tetrahedron: exact for a linear band, invariant under the
// moves that keep the interpolant, and zero (counted) for a flat tetrahedron.
#include "bands/tetra_velocity.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

namespace bands {
namespace {

// The gradient is (-1.25, 0.5, 2.0), which the velocity checks below repeat by hand; the constant
// 0.3 must not show in the result.
double linear_band(const Vec3& k) { return 0.3 - 1.25 * k[0] + 0.5 * k[1] + 2.0 * k[2]; }

// Entry i belongs to corner i, so this has to be called again after corners are swapped or moved.
std::array<double, 4> energies(const Corners& c) {
    return {linear_band(c[0]), linear_band(c[1]), linear_band(c[2]), linear_band(c[3])};
}

TEST(TetraVelocity, ALinearBandGivesItsSlopeWhateverTheTetrahedron) {
    Corners unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    Corners skew{{{0.7, 0.1, -0.2}, {0.3, 1.1, 0.4}, {-0.1, 0.2, 0.9}, {0.05, -0.3, 0.1}}};
    for (Corners c : {unit, skew}) {
        Vec3 v{};
        EXPECT_TRUE(GETVEL(energies(c), c, v));
        EXPECT_NEAR(v[0], -1.25, 1e-13);
        EXPECT_NEAR(v[1], 0.5, 1e-13);
        EXPECT_NEAR(v[2], 2.0, 1e-13);
        // Swapping two corners, shifting the tetrahedron and the energies.
        std::swap(c[0], c[2]);
        // Moving every corner by 3 along y raises each energy by 0.5 * 3 = 1.5, and the 7 added
        // below makes 8.5; a common offset leaves the slope alone, but the larger numbers cost
        // digits, hence the looser 1e-12.
        for (auto& p : c) p[1] += 3.0;
        auto e = energies(c);
        for (double& x : e) x += 7.0;
        EXPECT_TRUE(GETVEL(e, c, v));
        EXPECT_NEAR(v[0], -1.25, 1e-12);
        EXPECT_NEAR(v[1], 0.5, 1e-12);
        EXPECT_NEAR(v[2], 2.0, 1e-12);
    }
    // Starting from nines shows that the zeros are written by the call.
    Vec3 v{9, 9, 9};
    EXPECT_TRUE(GETVEL({0.4, 0.4, 0.4, 0.4}, skew, v));
    EXPECT_EQ(v, (Vec3{0, 0, 0}));
}

TEST(TetraVelocity, AFlatTetrahedronGivesZeroAndIsCounted) {
    // All four corners have z = 0, so the energies, equal to x + 2y here, leave the z slope
    // undetermined.
    Corners flat{{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}}};
    VelocityFailures failures;
    Vec3 v{9, 9, 9};
    auto r = engine::testing::run_until_stop([&] {
        EXPECT_FALSE(GETVEL({1.0, 2.0, 3.0, 0.0}, flat, v, &failures));
        EXPECT_FALSE(GETVEL({1.0, 2.0, 3.0, 0.0}, flat, v, &failures));
    });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(v, (Vec3{0, 0, 0}));
    EXPECT_EQ(failures.count, 2);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" <GETVEL>: SIMQ FAILS", " <GETVEL>: SIMQ FAILS"}));
}

}  // namespace
}  // namespace bands
