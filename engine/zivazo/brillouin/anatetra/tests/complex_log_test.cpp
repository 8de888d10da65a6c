// The fast principal logarithm against the C library's, which sums its
// partial products exactly near |z| = 1: the same value to a few units of
// the last place (also where ln|z| nearly vanishes), and the same side of
// the cut for either signed zero.

#include "anatetra/complex_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

// |a - b| in units of the last place of b (at least of the smallest normal).
double ulps(double a, double b) {
    const double unit = std::max(std::abs(b), std::numeric_limits<double>::min()) * std::numeric_limits<double>::epsilon();
    return std::abs(a - b) / unit;
}

TEST(ComplexLog, AgreesWithTheLibraryNearAndFarFromTheUnitCircle) {
    std::mt19937 rng(52);
    std::uniform_real_distribution<double> phase(-3.14159265358979, 3.14159265358979), near(-1e-6, 1e-6),
        wide(-12.0, 12.0);
    double worst_re = 0.0, worst_im = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // Half the points within 1e-6 of the unit circle (where the real part
        // is a small difference), half at moduli from 1e-12 to 1e12.
        const double r = i % 2 == 0 ? 1.0 + near(rng) : std::pow(10.0, wide(rng));
        const cplx z = std::polar(r, phase(rng));
        const cplx mine = complex_log(z), lib = std::log(z);
        worst_re = std::max(worst_re, ulps(mine.real(), lib.real()));
        worst_im = std::max(worst_im, ulps(mine.imag(), lib.imag()));
    }
    EXPECT_LE(worst_re, 4.0);
    EXPECT_LE(worst_im, 1.0);
}

TEST(ComplexLog, CutSidesZerosAndLimits) {
    const double kPi = 3.141592653589793;
    struct Case {
        cplx z;
        cplx expect;
    };
    const Case cases[] = {{cplx(-2.0, 0.0), cplx(std::log(2.0), kPi)},
                          {cplx(-2.0, -0.0), cplx(std::log(2.0), -kPi)},
                          {cplx(-1.0, 0.0), cplx(0.0, kPi)},
                          {cplx(-1.0, -0.0), cplx(0.0, -kPi)},
                          {cplx(1.0, 0.0), cplx(0.0, 0.0)},
                          {cplx(0.0, 1.0), cplx(0.0, kPi / 2)},
                          {cplx(0.6, 0.8), cplx(0.0, std::atan2(0.8, 0.6))},
                          {cplx(1e-300, 0.0), cplx(std::log(1e-300), 0.0)},
                          {cplx(0.0, -1e300), cplx(std::log(1e300), -kPi / 2)}};
    for (const Case& c : cases) {
        const cplx v = complex_log(c.z);
        EXPECT_NEAR(v.real(), c.expect.real(), 1e-15 * std::max(1.0, std::abs(c.expect.real()))) << c.z;
        EXPECT_EQ(v.imag(), c.expect.imag()) << c.z;
    }
    // Zero and non-finite values are the library's.
    EXPECT_EQ(complex_log(cplx(0.0, 0.0)).real(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(complex_log(cplx(std::nan(""), 1.0)).real()));
}

}  // namespace
}  // namespace anatetra
