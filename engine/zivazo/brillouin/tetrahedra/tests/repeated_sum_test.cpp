// Adding one number many times over in one step: the bits of the sums
// added one by one, for steps that round up, down and halfway, sums that
// cross powers of two, start from zero or lie far from the step.
#include "tetrahedra/repeated_sum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace tetrahedra::detail {
namespace {

double one_by_one(double t, double v, int n) {
    for (int i = 0; i < n; ++i) t += v;
    return t;
}

TEST(RepeatedSum, GivesTheBitsOfTheSumsAddedOneByOne) {
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> count(0, 9), scale(-60, 10);
    const double tetrahedron = 1.0 / 24576.0;  // the volume of a 16^3 mesh's tetrahedron
    long long checked = 0;
    for (const double v : {tetrahedron, 1.0 / 6.0, 0.1, 3.0, 1e-300, 0x1p-60})
        for (int start = 0; start < 2; ++start) {
            RepeatedSum sum(v);
            double fast = start == 0 ? 0.0 : v * 1000.5, slow = fast;
            // A running sum as a tetrahedron loop makes it: runs of the step
            // between other terms.
            for (int i = 0; i < 200000; ++i) {
                const int n = count(g);
                fast = sum.add(fast, n);
                slow = one_by_one(slow, v, n);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow)) << v << " " << i;
                const double other = i % 3 == 0 ? unit(g) * std::ldexp(v, scale(g) / 10) : 0.0;
                fast += other;
                slow += other;
                ++checked;
            }
        }
    EXPECT_GT(checked, 0);
}

// Steps that lie exactly halfway between two multiples of the spacing
// round to even, which depends on the sum: both neighbours of such a sum,
// and a step of half the spacing, which adds nothing or the spacing.
TEST(RepeatedSum, HalfwayStepsRoundToEvenAsTheSumsDo) {
    const struct {
        double t, v;
    } cases[] = {
        {1.0, 0x1p-53},            // half the spacing above 1
        {1.0 + 0x1p-52, 0x1p-53},  // the same from an odd neighbour
        {1.5, 3 * 0x1p-53},        // one and a half spacings
        {0x1p40, 0.5 * 0x1p-12},   // half the spacing of 2^40
        {1.75, 0.25},              // exact steps that reach 2
        {1.0, 1.0},                // a step as large as the sum
        {0.0, 0x1p-1074},          // the least subnormal from zero
        {DBL_MAX / 2, DBL_MAX / 4},
    };
    for (const auto& c : cases)
        for (int n = 0; n <= 6; ++n) {
            RepeatedSum sum(c.v);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.add(c.t, n)), std::bit_cast<std::uint64_t>(one_by_one(c.t, c.v, n)))
                << c.t << " " << c.v << " " << n;
        }
}

}  // namespace
}  // namespace tetrahedra::detail
