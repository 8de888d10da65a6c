// The list-directed forms of written numbers, character for character: the
// engines' logs and free-form records are compared with these texts.
// Reference strings: tests/reference/list_directed_write.py (an independent
// model of Fortran's G editing on the exact decimal value of each double).
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace {

TEST(ListDirectedWrite, RealsTakeTheFixedFormInsideTheRangeAndTheExponentFormOutside) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "   0.0000000000000000    "},
        {1.0, "   1.0000000000000000    "},
        {-2.5, "  -2.5000000000000000    "},
        {0.1, "  0.10000000000000001    "},  // the 17th digit shows the double
        {-0.25, " -0.25000000000000000    "},
        {123456.789, "   123456.78900000000    "},
        {9.8765432109876e+16, "   98765432109876000.    "},  // last value with the fixed form
        {1e-05, "  0.10000000000000001E-04"},
        {1e+20, "  0.10000000000000000E+21"},
        {-6.02214076e+23, " -0.60221407599999999E+24"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernels::list_directed_real(c.value), c.text) << c.value;
        EXPECT_EQ(kernels::list_directed_real(c.value).size(), 25u);
    }
}

TEST(ListDirectedWrite, ComplexValuesAndIntegers) {
    EXPECT_EQ(kernels::list_directed_complex({1.5, -0.25}),
              "(   1.5000000000000000    , -0.25000000000000000    )");
    EXPECT_EQ(kernels::list_directed_complex({0.0, 1e-300}),
              "(   0.0000000000000000    ,  0.10000000000000000-299)");  // three-digit exponent
    EXPECT_EQ(kernels::list_directed_int(42), "          42");
    EXPECT_EQ(kernels::list_directed_int(-7), "          -7");
    EXPECT_EQ(kernels::list_directed_int(-12345678901LL), "-12345678901");
    EXPECT_EQ(kernels::list_directed_int(123456789012LL), "123456789012");
    EXPECT_EQ(kernels::list_directed_int(-123456789012LL), "************");  // 13 characters: no fit
}

}  // namespace
