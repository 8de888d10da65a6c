// The modulus comparisons without a square root must decide as std::abs
// does, at the bound itself, a rounding away from it, and for values that
// are not finite.

#include "anatetra/modulus_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

void expect_as_abs(cplx z, double t) {
    EXPECT_EQ(abs_at_most(z, t), std::abs(z) <= t) << z << " " << t;
    EXPECT_EQ(abs_above(z, t), std::abs(z) > t) << z << " " << t;
}

TEST(ModulusCompare, DecidesAsAbsAtAndAroundTheBound) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mant(-1.0, 1.0), expo(-20.0, 20.0);
    for (int n = 0; n < 20000; ++n) {
        // Components of any ratio, the bound on both sides of the modulus by
        // a few units of its last place, and at the larger component and 1.5
        // times it, where the shortcuts change over.
        const double scale = std::pow(2.0, expo(rng));
        const cplx z(scale * mant(rng), n % 7 == 0 ? 0.0 : scale * mant(rng) * std::pow(10.0, -(n % 5)));
        const double r = std::abs(z), m = std::max(std::fabs(z.real()), std::fabs(z.imag()));
        for (const double t : {r, std::nextafter(r, 0.0), std::nextafter(r, 2.0 * r + 1.0), m,
                               std::nextafter(m, 0.0), 1.5 * m, std::nextafter(1.5 * m, 0.0), r * (1 + 4e-16)})
            expect_as_abs(z, t);
    }
}

TEST(ModulusCompare, ValuesThatAreNotFiniteAndZeroBounds) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<cplx> values{{0.0, 0.0}, {-0.0, 0.0}, {nan, 0.0}, {0.0, nan}, {nan, inf},
                                   {inf, 1.0}, {1.0, -inf}, {1e308, 1e308}, {3.0, 4.0}};
    for (const cplx z : values) {
        for (const double t : {0.0, 5.0, 1e-300, inf, nan, -1.0}) expect_as_abs(z, t);
        EXPECT_EQ(finite_modulus(z), std::isfinite(std::abs(z))) << z;
    }
    // Near the largest double: finite components whose modulus overflows.
    for (const double a : {0x1p1022, 1e308, 1.7e308, 0x1.fffffffffffffp1023})
        for (const double b : {0.0, 1.0, 0x1p1022, 1e308, 0x1.fffffffffffffp1023})
            EXPECT_EQ(finite_modulus(cplx(a, b)), std::isfinite(std::abs(cplx(a, b)))) << a << " " << b;
}

}  // namespace
}  // namespace anatetra
