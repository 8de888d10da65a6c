// The complex product written out gives the bits of std::complex's product
// for finite values, one part at a time and both at once: the band sums that
// use it stay the same to the last bit.
#include "potpar/complex_product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace potpar {
namespace {

bool same_bits(std::complex<double> a, std::complex<double> b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ComplexProduct, BitsOfTheComplexProduct) {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> e(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const std::complex<double> x(std::ldexp(u(g), e(g)), std::ldexp(u(g), e(g))), y(std::ldexp(u(g), e(g)), u(g)),
            start(u(g), std::ldexp(u(g), e(g)));
        std::complex<double> want = start;
        want += x * y;
        std::complex<double> got = start;
        add_product(got, x, y);
        ASSERT_TRUE(same_bits(got, want)) << x << " " << y;
        ASSERT_TRUE(same_bits(as_complex(times(x, real_part_pair(y), imaginary_part_pair(y))), x * y)) << x << " " << y;
    }
    // Exact zeros among the parts.
    for (const auto& [x, y] : {std::pair{std::complex<double>(0.0, 2.5), std::complex<double>(-1.5, 0.0)},
                               std::pair{std::complex<double>(3.0, 0.0), std::complex<double>(0.0, -0.5)}}) {
        EXPECT_TRUE(same_bits(as_complex(times(x, real_part_pair(y), imaginary_part_pair(y))), x * y));
        std::complex<double> got = 1.0, want = 1.0;
        add_product(got, x, y);
        want += x * y;
        EXPECT_TRUE(same_bits(got, want));
    }
}

}  // namespace
}  // namespace potpar
