// Binomial table, mixed-radix indices, Fermi function, clipped exponential,
// fixed-branch square root and vector product.

#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using numlib::cplx;

TEST(LibBinomtab, PascalRowsWithZerosBelowAndUntouchedForNegativeOrder) {
    // The -1 fill proves that the routine itself writes the zeros where k > m; a table that
    // started at zero would pass without them.
    std::vector<double> b(25, -1.0);
    numlib::LIB_BINOMTAB(b, 4);
    // Order 4 needs 5 x 5 elements, with k running fastest and both indices from 0: C(4, 2) = 6
    // sits at 2 + 5 * 4 = 22.
    auto at = [&](int k, int m) { return b[static_cast<std::size_t>(k + 5 * m)]; };
    const double row4[5] = {1, 4, 6, 4, 1};
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(at(k, 4), row4[k]);
    EXPECT_EQ(at(0, 0), 1.0);
    EXPECT_EQ(at(3, 2), 0.0);
    // Pascal's rule on a larger table, where the factorials are far from small.
    std::vector<double> big(61 * 61);
    numlib::LIB_BINOMTAB(big, 60);
    auto c = [&](int k, int m) { return big[static_cast<std::size_t>(k + 61 * m)]; };
    // The tolerance scales with the entry, since the values run from 1 up to about 1e17.
    for (int m = 1; m <= 60; ++m)
        for (int k = 1; k <= m; ++k)
            EXPECT_NEAR(c(k, m), c(k - 1, m - 1) + c(k, m - 1), 1e-13 * c(k, m)) << k << ' ' << m;
    EXPECT_DOUBLE_EQ(c(30, 60), 118264581564861424.0);  // C(60, 30), exact (Python math.comb)

    std::vector<double> untouched(4, -1.0);
    numlib::LIB_BINOMTAB(untouched, -1);
    EXPECT_EQ(untouched, std::vector<double>(4, -1.0));
}

TEST(LibIdxdigits, DigitsAndIndexAreInverse) {
    // Each weight is the product of the radices before it, and indices count from 1: index = 1 +
    // sum of digit * weight. With radix 3 throughout, 6 = 1 + 2 * 1 + 1 * 3 + 0 * 9 gives the
    // digits {2, 1, 0}, lowest first.
    const std::vector<int> w = {1, 3, 9};
    struct Case {
        int index;
        std::array<int, 3> digits;
    };
    const Case cases[] = {{1, {0, 0, 0}}, {27, {2, 2, 2}}, {6, {2, 1, 0}}, {10, {0, 0, 1}}};
    for (const Case& c : cases) {
        std::vector<int> d(3, -1);
        numlib::LIB_IDXDIGITS(3, w, c.index, d);
        EXPECT_EQ(d, std::vector<int>(c.digits.begin(), c.digits.end())) << c.index;
        int back = 0;
        numlib::LIB_IPROD(3, w, back, d);
        EXPECT_EQ(back, c.index);
    }
    // Every index of a mixed radix (2, 3, 4) round-trips.
    const std::vector<int> mixed = {1, 2, 6};
    for (int i = 1; i <= 24; ++i) {
        std::vector<int> d(3);
        numlib::LIB_IDXDIGITS(3, mixed, i, d);
        // The round trip alone would not catch a digit beyond its radix: {2, 0, 0} and {0, 1, 0}
        // both give the index 3.
        EXPECT_TRUE(d[0] < 2 && d[1] < 3 && d[2] < 4);
        int back = 0;
        numlib::LIB_IPROD(3, mixed, back, d);
        EXPECT_EQ(back, i);
    }
    // With no digits the sum is empty and only the base index 1 remains.
    int empty = 0;
    numlib::LIB_IPROD(0, {}, empty, {});
    EXPECT_EQ(empty, 1);
}

TEST(LibFermi, StepAtZeroTemperatureAndClippedTails) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double e, t, expected;
    };
    // A zero, negative or NaN temperature gives the step, with 0.5 at e = 0. Otherwise e / t is
    // clipped to [-60, 60], so 1000 / 1 counts as 60, while 0.1 / 0.05 = 2 passes unchanged.
    const Case cases[] = {
        {0.0, 0.0, 0.5},   {-1.0, 0.0, 1.0},  {1.0, 0.0, 0.0},
        {1.0, -1.0, 0.0},  {1.0, nan, 0.0},   {0.0, 0.3, 0.5},
        {1000.0, 1.0, 1.0 / (std::exp(60.0) + 1.0)},
        {-1000.0, 1.0, 1.0 / (std::exp(-60.0) + 1.0)},
        {0.1, 0.05, 1.0 / (std::exp(2.0) + 1.0)},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(numlib::LIB_FERMI(c.e, c.t), c.expected) << c.e << ' ' << c.t;
    // f(E) + f(-E) = 1 at any temperature.
    for (double e : {0.01, 0.2, 3.0}) EXPECT_NEAR(numlib::LIB_FERMI(e, 0.1) + numlib::LIB_FERMI(-e, 0.1), 1.0, 1e-15);
}

TEST(LibExpcut, ClipsTheArgumentAndPassesNotANumber) {
    // Exact equality holds only if the clipped argument is 60 itself, not a rounded neighbour.
    EXPECT_EQ(numlib::LIB_EXPCUT(100.0), std::exp(60.0));
    EXPECT_EQ(numlib::LIB_EXPCUT(-100.0), std::exp(-60.0));
    EXPECT_EQ(numlib::LIB_EXPCUT(1.5), std::exp(1.5));
    EXPECT_TRUE(std::isnan(numlib::LIB_EXPCUT(std::numeric_limits<double>::quiet_NaN())));
}

TEST(LibCphase, SquareRootOnTheUpperBranch) {
    struct Case {
        cplx z, w;
        double tol;
    };
    // The root with Im w >= 0 is wanted, so -2i gives -1 + i and not the principal root 1 - i. The
    // tiny z must give exactly zero, hence its tolerance of 0.
    const Case cases[] = {
        {4.0, 2.0, 1e-15},
        {-4.0, cplx(0.0, 2.0), 1e-15},
        {cplx(0.0, -2.0), cplx(-1.0, 1.0), 1e-15},
        {cplx(0.0, 2.0), cplx(1.0, 1.0), 1e-15},
        {1e-15, 0.0, 0.0},
        // Just below the cut: near -sqrt(z) (the phase from acos resolves
        // the tiny imaginary part only to ~1e-12 of the modulus).
        {cplx(4.0, -1e-12), cplx(-2.0, 2.5e-13), 1e-12},
    };
    for (const Case& c : cases) {
        cplx w;
        numlib::LIB_CPHASE(c.z, w);
        // Less-or-equal, because a strict comparison could never pass with a tolerance of 0.
        EXPECT_LE(std::abs(w - c.w), c.tol) << c.z;
    }
    // w^2 = z and Im w >= 0 all round the circle.
    for (int k = 0; k < 64; ++k) {
        // The half step keeps every angle off the real axis, where the branch changes.
        const cplx z = std::polar(3.0, 2.0 * std::numbers::pi * (k + 0.5) / 64.0);
        cplx w;
        numlib::LIB_CPHASE(z, w);
        EXPECT_NEAR(std::abs(w * w - z), 0.0, 1e-14);
        EXPECT_GE(w.imag(), 0.0);
    }
}

TEST(LibCross, ProductOfBasisVectorsAndAliasedOutput) {
    std::array<double, 3> x = {1, 0, 0}, y = {0, 1, 0}, v{};
    numlib::LIB_CROSS(v, x, y);
    EXPECT_EQ(v, (std::array<double, 3>{0, 0, 1}));
    std::array<double, 3> a = {1, 2, 3};
    const std::array<double, 3> b = {4, 5, 6};
    // All components must be computed before any is stored: with a[0] already -3, the second would
    // be 3 * 4 + 3 * 6 = 30 instead of 3 * 4 - 1 * 6 = 6.
    numlib::LIB_CROSS(a, a, b);  // the output is the storage of the first factor
    EXPECT_EQ(a, (std::array<double, 3>{-3, 6, -3}));
}

}  // namespace
