/*
 * Checks VIZ_TRANSCUB, which changes the harmonics of a matrix's rows and columns in place, on
 * matrices of size 2(2l + 1) that hold both spins of a shell. One test compares the cubic p rows
 * with their formula; the other applies each code, then its negative, and expects the starting
 * matrix back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "readers/harmonics_change.h"

namespace nalbora::readers {
namespace {

using cplx = std::complex<double>;

// The values have no symmetry between rows and columns or between spins, so a transposed matrix or
// a swapped block shows.
std::vector<cplx> sample(std::size_t n) {
    std::vector<cplx> a(n * n);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = cplx(std::sin(1.3 * k + 0.2), std::cos(0.4 * k));
    return a;
}

TEST(HarmonicsChange, CubicRowsOfAPShell) {
    // l = 1: x = (Y(1,-1) - Y(1,1))/sqrt2, y = i(Y(1,-1) + Y(1,1))/sqrt2,
    // z = Y(1,0).  Rows transform as bras, so the row of x is
    // (row m=-1 - row m=1)/sqrt2 and the row of y is -i(row m=-1 + row m=1)/sqrt2.
    const std::vector<cplx> a = sample(6);
    std::vector<cplx> b = a;
    VIZ_TRANSCUB(6, HARMONICS_CUBIC, 6, HARMONICS_SPHERICAL, b);
    const double s = 1 / std::sqrt(2.0);
    for (std::size_t spin = 0; spin < 2; ++spin)
        for (std::size_t c = 0; c < 6; ++c) {
            const std::size_t o = 3 * spin;
            // Storage runs down the columns and the second spin starts at row 3: for spin = 1, c =
            // 2 the m = -1 element is a[3 + 0 + 12] = a[15].
            const cplx mm = a[o + 0 + 6 * c], m0 = a[o + 1 + 6 * c], mp = a[o + 2 + 6 * c];
            EXPECT_NEAR(std::abs(b[o + 0 + 6 * c] - s * (mm - mp)), 0.0, 1e-14);
            EXPECT_NEAR(std::abs(b[o + 1 + 6 * c] - cplx(0, -1) * s * (mm + mp)), 0.0, 1e-14);
            EXPECT_NEAR(std::abs(b[o + 2 + 6 * c] - m0), 0.0, 1e-14);
        }
}

TEST(HarmonicsChange, ThereAndBackAndTheTrace) {
    for (int l = 0; l <= 3; ++l) {
        const int n = 2 * (2 * l + 1);
        const std::vector<cplx> a = sample(static_cast<std::size_t>(n));
        for (int code : {HARMONICS_CUBIC, HARMONICS_SPINOR, HARMONICS_RELCUB}) {
            std::vector<cplx> b = a;
            VIZ_TRANSCUB(n, code, n, code, b);
            cplx trace_a = 0, trace_b = 0;
            for (int k = 0; k < n; ++k) {
                trace_a += a[static_cast<std::size_t>(k * (n + 1))];
                trace_b += b[static_cast<std::size_t>(k * (n + 1))];
            }
            // The same unitary change on both sides keeps the trace; a change of one side alone
            // would in general not.
            EXPECT_NEAR(std::abs(trace_a - trace_b), 0.0, 1e-12) << l << " " << code;
            VIZ_TRANSCUB(n, -code, n, -code, b);
            for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(b[k] - a[k]), 0.0, 1e-12) << l << " " << code;
        }
        std::vector<cplx> unchanged = a;
        // Nothing has to be computed here, hence the exact comparison.
        VIZ_TRANSCUB(n, HARMONICS_SPHERICAL, n, HARMONICS_SPHERICAL, unchanged);
        EXPECT_EQ(unchanged, a);
    }
    // l = 0 in cubic harmonics is the same function.
    std::vector<cplx> s = sample(2), t = s;
    VIZ_TRANSCUB(2, HARMONICS_CUBIC, 2, HARMONICS_CUBIC, t);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(t[k] - s[k]), 0.0, 1e-15);
}

}  // namespace
}  // namespace nalbora::readers
