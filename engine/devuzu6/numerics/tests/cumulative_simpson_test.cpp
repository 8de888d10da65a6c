// QD and CQD: exact results for polynomials, the first panel's formula, the
// complex form against the real one, and the refusal of even counts.

#include "numerics/cumulative_simpson.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// The odd k are the harder case: they end halfway through a Simpson pair, where integrating the
// fitted parabola over one step is exact for quadratics. At k = 5, x = 0.5, the expected value is
// 0.125 - 0.25 + 0.25 = 0.125.
TEST(OlderSimpson, ExactForQuadraticsAndConstants) {
    const double h = 0.1;
    const int n = 9;
    std::vector<double> q(n), c(n), z(n), zc(n);
    for (int k = 0; k < n; ++k) {
        const double x = h * k;
        q[static_cast<std::size_t>(k)] = 3.0 * x * x - 2.0 * x + 0.5;
        c[static_cast<std::size_t>(k)] = 2.5;
    }
    QD(h, q, z, n);
    QD(h, c, zc, n);
    for (int k = 0; k < n; ++k) {
        const double x = h * k;
        EXPECT_NEAR(z[static_cast<std::size_t>(k)], x * x * x - x * x + 0.5 * x, 1e-15) << k;
        EXPECT_NEAR(zc[static_cast<std::size_t>(k)], 2.5 * h * k, 1e-15) << k;
    }
}

TEST(OlderSimpson, OneAndThreePoints) {
    const std::vector<double> y{1.0, 4.0, 2.0};
    std::vector<double> z(3, 7.0);
    // One point spans no interval, so its integral is 0.
    QD(0.3, y, z, 1);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(z[1], 7.0);  // only the first point is written
    QD(0.3, y, z, 3);
    // The parabola through the three samples, integrated over its first interval, gives 0.025 * 35
    // = 0.875; the full Simpson sum below gives 0.1 * 19 = 1.9.
    EXPECT_NEAR(z[1], 0.3 / 12.0 * (5.0 * 1.0 + 8.0 * 4.0 - 2.0), 1e-15);
    EXPECT_NEAR(z[2], 0.3 / 3.0 * (1.0 + 16.0 + 2.0), 1e-15);
}

TEST(OlderSimpson, ComplexFormFollowsTheRealOne) {
    const int n = 7;
    std::vector<double> y(n), z(n);
    std::vector<cplx> iy(n), iz(n);
    for (int k = 0; k < n; ++k) {
        // Not a polynomial, so both forms carry a quadrature error and must agree in it.
        y[static_cast<std::size_t>(k)] = std::exp(-0.3 * k) * std::sin(k + 0.5);
        iy[static_cast<std::size_t>(k)] = cplx(0.0, y[static_cast<std::size_t>(k)]);
    }
    QD(0.05, y, z, n);
    CQD(0.05, iy, iz, n);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(iz[static_cast<std::size_t>(k)].real(), 0.0, 1e-17);
        EXPECT_NEAR(iz[static_cast<std::size_t>(k)].imag(), z[static_cast<std::size_t>(k)], 1e-16);
    }
}

TEST(OlderSimpson, EvenZeroAndNegativeCountsStop) {
    std::vector<double> y(4, 1.0), z(4, 9.0);
    std::vector<cplx> cy(4), cz(4);
    // 4 fits the arrays and fails by parity alone, while -3 is odd and is caught by the lower
    // bound. The 9.0 in z must survive, since the stop comes before any write.
    for (int n : {4, 2, 0, -3}) {
        const auto o = engine::testing::run_until_stop([&] { QD(0.1, y, z, n); });
        EXPECT_TRUE(o.stopped) << n;
        EXPECT_NE(o.printed.find("THE SUBROUTINE QD WORKS ONLY IFNDIM=2*ND+1"), std::string::npos) << o.printed;
        EXPECT_EQ(z, std::vector<double>(4, 9.0)) << n;
        EXPECT_TRUE(engine::testing::run_until_stop([&] { CQD(0.1, cy, cz, n); }).stopped) << n;
    }
}

}  // namespace
}  // namespace devuzu6
