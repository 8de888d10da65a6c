// The list-directed forms of written numbers, character for character: the
// engines' logs and free-form records are compared with these texts.
// Reference strings: tests/reference/list_directed_write.py (an independent
// model of Fortran's G editing on the exact decimal value of each double).
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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
        {12345678901234.562, "   12345678901234.563    "},  // the tie ...5625 rounds away from zero
        {-123456789012345.62, "  -123456789012345.63    "},
        {1e-14, "  0.10000000000000000E-13"},  // 0.99999999999999999882E-14 carries
        {0.9999999999999999, "  0.99999999999999989    "},
        {3.402823669209385e+38, "  0.34028236692093846E+39"},  // 2**128
        {1.2345678901234568e-16, "  0.12345678901234568E-15"},
        {-0.0, "   0.0000000000000000    "},
        {5e-324, "  0.49406564584124654-323"},
        {1.7976931348623157e+308, "  0.17976931348623157+309"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernels::list_directed_real(c.value), c.text) << c.value;
        EXPECT_EQ(kernels::list_directed_real(c.value).size(), 25u);
    }
}

// The form is built straight into its field; the general G editing is the
// model, on both sides of every boundary of the two forms.
TEST(ListDirectedWrite, RealsAreTheGeneralG25Point17Editing) {
    std::vector<double> values = {0.1,  0.09999999999999999, 0.099999999999999999, 1e17, 99999999999999999.0, 1e17 - 8,
                                  1e16, 9.9999999999999995e16, 0.95,   DBL_MAX, DBL_MIN, 5e-324, 1e-100, 1e100, 1e99,
                                  9.99999999999999999e-100, 1.0 - 0x1p-53, 2.5, 0.5, 1e22, 0.0, -0.0};
    for (int i = -300; i <= 300; ++i) values.push_back(i);
    for (double w : {1e15, 1e15 + 1, 1e16 - 1, 1e16, 1e16 + 2, 123456789012345.0, 9007199254740993.0, 1e17, 1e18})
        values.push_back(w);
    std::mt19937_64 gen(7);
    while (values.size() < 40000) {
        const double x = std::bit_cast<double>(gen());
        if (std::isfinite(x)) values.push_back(x);
    }
    std::uniform_real_distribution<double> u(-3.0, 19.0);
    for (int i = 0; i < 40000; ++i) values.push_back((i % 2 ? -1 : 1) * std::pow(10.0, u(gen)));
    for (double x : values)
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL), -x})
            ASSERT_EQ(kernels::list_directed_real(y), kernels::format_G(y, 25, 17)) << y;
}

// The digits are cut from the exact value by integer scaling where that
// fits in a few machine words: every family where a cut or a rounding could go wrong,
// on both sides of the scaling's limits, against the general editing; and
// the appending form against the returned one.
TEST(ListDirectedWrite, ScaledDigitsAreTheGeneralEditingAtRoundingEdgesAndRangeEnds) {
    std::vector<double> values;
    for (int n = -325; n <= 308; ++n) values.push_back(std::pow(10.0, n));  // 17 nines or a carry
    for (int n = -1074; n <= 1023; ++n) values.push_back(std::ldexp(1.0, n));
    std::mt19937_64 gen(11);
    // Exact ties at the 18th digit: 14 whole digits and sixteenths, 15 and
    // eighths, and the same shifted by powers of two.
    std::uniform_int_distribution<std::int64_t> whole14(10000000000000, 99999999999999);
    std::uniform_int_distribution<std::int64_t> whole15(100000000000000, 999999999999999);
    for (int i = 0; i < 4000; ++i) {
        const double t14 = static_cast<double>(whole14(gen)) + (2 * (i % 8) + 1) / 16.0;
        const double t15 = static_cast<double>(whole15(gen)) + (2 * (i % 4) + 1) / 8.0;
        values.insert(values.end(), {t14, t15, std::ldexp(t14, -40 + i % 80), std::ldexp(t15, -60 + i % 120)});
    }
    // Magnitudes across the scaled range and past its ends (about 1e-63,
    // 2**128), and past the ends of each width of the scaling.
    std::uniform_real_distribution<double> u(-75.0, 45.0);
    for (int i = 0; i < 40000; ++i) values.push_back(std::pow(10.0, u(gen)));
    for (double edge : {0x1p128, 0x1p127, 1e38, 1e-15, 1e-16, 1e-17, 1e-26, 1e-27, 1e-28, 1e-62, 1e-63, 1e-64,
                        1e-65, 0x1p-52, 0x1p-53, 0x1p-209, 0x1p-210, 1e17, 1e18, 1e21, 1e22})
        values.push_back(edge);
    values.insert(values.end(), {DBL_MIN, DBL_MIN / 3, DBL_TRUE_MIN, DBL_MAX, -0.0});
    std::string appended;
    for (double x : values)
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL), -x}) {
            const std::string text = kernels::list_directed_real(y);
            ASSERT_EQ(text, kernels::format_G(y, 25, 17)) << y;
            appended.clear();
            appended += '|';
            kernels::append_list_directed_real(appended, y);
            ASSERT_EQ(appended, '|' + text) << y;
        }
    for (double y : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        appended.clear();
        kernels::append_list_directed_real(appended, y);
        EXPECT_EQ(appended, kernels::list_directed_real(y));
        EXPECT_EQ(appended, kernels::format_G(y, 25, 17));
    }
}

TEST(ListDirectedWrite, ComplexValuesAndIntegers) {
    EXPECT_EQ(kernels::list_directed_complex({1.5, -0.25}),
              "(   1.5000000000000000    , -0.25000000000000000    )");
    EXPECT_EQ(kernels::list_directed_complex({0.0, 1e-300}),
              "(   0.0000000000000000    ,  0.10000000000000000-299)");  // three-digit exponent
    // Appended in one field: each part as the real form, whichever editing
    // either part takes (direct, the fixed zero, or the general one).
    const double parts[] = {1.5, -0.0, 0.0, 1e-300, 5e-324, -1e100, 123456.789, HUGE_VAL, std::nan("")};
    for (double re : parts)
        for (double im : parts) {
            std::string out = "|";
            kernels::append_list_directed_complex(out, {re, im});
            EXPECT_EQ(out, "|(" + kernels::list_directed_real(re) + ',' + kernels::list_directed_real(im) + ')') << re << ' ' << im;
        }
    EXPECT_EQ(kernels::list_directed_int(42), "          42");
    EXPECT_EQ(kernels::list_directed_int(-7), "          -7");
    EXPECT_EQ(kernels::list_directed_int(-12345678901LL), "-12345678901");
    EXPECT_EQ(kernels::list_directed_int(123456789012LL), "123456789012");
    EXPECT_EQ(kernels::list_directed_int(-123456789012LL), "************");  // 13 characters: no fit
}

// Every real the writer gives reads back as the same double: the files a
// run writes for a later run hold values of every size, the tails of radial
// functions down to the subnormals among them.
TEST(ListDirectedWrite, EveryWrittenRealReadsBackAsTheSameDouble) {
    std::vector<double> values = {DBL_MAX, DBL_MIN, 5e-324, 1e308, 1.2345e-121, 0.9704018177193902e-195, -1e-320,
                                  1e100, 1e99, 1e-99, 1e-100, 0.0, -0.0, 1.0, -1.0 / 3.0};
    for (int n = -1074; n <= 1023; n += 3) values.push_back(std::ldexp(1.0, n));
    for (int n = -323; n <= 308; ++n) values.push_back(std::pow(10.0, n));
    std::mt19937_64 gen(11);
    while (values.size() < 20000) {
        const double x = std::bit_cast<double>(gen());
        if (std::isfinite(x)) values.push_back(x);
    }
    for (double x : values) {
        for (double y : {x, -x}) {
            double back = std::nan("");
            const std::string text = kernels::list_directed_real(y);
            ASSERT_TRUE(kernels::read_first_double(text, back)) << text;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(y == 0.0 ? 0.0 : y)) << text;
            std::complex<double> z;
            const std::string pair = kernels::list_directed_complex({y, -y});
            ASSERT_TRUE(kernels::read_first_complex(pair, z)) << pair;
            ASSERT_EQ(z.real(), y) << pair;
            ASSERT_EQ(z.imag(), -y) << pair;
        }
    }
}

}  // namespace
