// The cut expansion of the fixed-width formatter against the exact one: every
// rounding to fewer digits than were asked agrees, digit for digit, over
// random doubles of every magnitude and over values whose expansions end
// early or sit on a rounding tie.

#include "../decimal_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kernels::detail {
namespace {

std::vector<double> magnitudes() {
    std::vector<double> v = {0.5,   2.5,    0.125,  1.0,     1e22,     9.5,   0.95,        999999.5,
                             0.1,   1e-5,   5e-324, DBL_MAX, DBL_MIN,  0.045, 1.0 - 0x1p-53, 1.0 + 0x1p-52,
                             99.95, 0.0005, 12.5,   1e23,    3304.999, 7.0,   0x1p-30,     123456789012345678.0};
    std::mt19937_64 gen(20261218);
    // Random bit patterns: every exponent alike.
    while (v.size() < 3000) {
        const double x = std::bit_cast<double>(gen() & 0x7fffffffffffffffULL);
        if (std::isfinite(x) && x > 0.0) v.push_back(x);
    }
    // The magnitudes the engine prints most.
    std::uniform_real_distribution<double> u(-12.0, 6.0);
    for (int i = 0; i < 3000; ++i) v.push_back(std::pow(10.0, u(gen)));
    return v;
}

TEST(DecimalDigits, LeadingDigitsRoundAsTheExactExpansionDoes) {
    for (double m : magnitudes()) {
        const DecimalDigits exact = exact_digits(m);
        for (int needed = 1; needed <= 24; ++needed) {
            const DecimalDigits cut = leading_digits(m, needed);
            ASSERT_EQ(cut.exponent, exact.exponent) << m;
            for (int count = -1; count < needed; ++count) {
                const DecimalDigits a = round_significant(cut, count), b = round_significant(exact, count);
                ASSERT_EQ(a.digits, b.digits) << m << " needed " << needed << " count " << count;
                ASSERT_EQ(a.exponent, b.exponent) << m << " needed " << needed << " count " << count;
            }
        }
    }
}

TEST(DecimalDigits, LeadingDigitsOfZeroAndOfManyDigitsAreTheExactOnes) {
    EXPECT_TRUE(leading_digits(0.0, 5).is_zero());
    const DecimalDigits tenth = leading_digits(0.1, 40);  // beyond the cut: the full expansion
    EXPECT_EQ(tenth.digits, exact_digits(0.1).digits);
    EXPECT_EQ(tenth.digits, "1000000000000000055511151231257827021181583404541015625");
}

}  // namespace
}  // namespace kernels::detail
