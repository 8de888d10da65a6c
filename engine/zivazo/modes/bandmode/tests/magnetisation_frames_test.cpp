// Local magnetisation frames: the axis is the third column, the spin
// rotation agrees with the spatial one for any axis.

#include "bandmode/magnetisation_frames.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace bandmode {
namespace {

using cplx = std::complex<double>;

TEST(LocalFrame, SpecialAxes) {
    const auto z = local_frame({0, 0, 1});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(std::abs(z.R[i][j] - (i == j ? 1.0 : 0.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(z.U[0][1]), 0.0, 1e-15);

    const auto down = local_frame({0, 0, -2});
    EXPECT_NEAR(down.theta, std::numbers::pi, 1e-15);
    EXPECT_NEAR(std::abs(down.U[0][1] - cplx(-1.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(down.U[1][0] - cplx(1.0)), 0.0, 1e-15);
    EXPECT_NEAR(down.R[0][0].real(), -1.0, 1e-15);
    EXPECT_NEAR(down.R[2][2].real(), -1.0, 1e-15);

    const auto y = local_frame({0, 3, 0});
    EXPECT_NEAR(y.phi, std::numbers::pi / 2, 1e-15);
    // A vector along the axis has only a rho component.
    const auto c = local_components(y, {0.0, 2.0, 0.0});
    EXPECT_NEAR(std::abs(c[0]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(c[1]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(c[2] - 2.0), 0.0, 1e-15);
}

TEST(LocalFrame, TheSpinRotationAgreesForEveryAxis) {
    // Any orientation passes the phase check; the frame stays orthonormal.
    for (double t = 0.1; t < 3.1; t += 0.37)
        for (double p = -3.0; p < 3.1; p += 0.61) {
            const std::array<double, 3> axis{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
            auto o = engine::testing::run_until_stop([&] {
                const auto f = local_frame(axis);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.R[k][2].real(), axis[static_cast<std::size_t>(k)], 1e-12);
                const auto e = local_components(f, {f.R[0][0], f.R[1][0], f.R[2][0]});
                EXPECT_NEAR(std::abs(e[0] - 1.0) + std::abs(e[1]) + std::abs(e[2]), 0.0, 1e-12);
            });
            EXPECT_FALSE(o.stopped) << t << " " << p;
        }
}

}  // namespace
}  // namespace bandmode
