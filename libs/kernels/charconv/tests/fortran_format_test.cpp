// The fixed-width formatter against Fortran's edit descriptors.
#include "kernels/fortran_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

using kernels::format_A;
using kernels::format_E;
using kernels::format_F;
using kernels::format_G;
using kernels::format_I;

struct RealCase {
    const char* kind;
    double value;
    int w;
    int d;
    const char* expected;
};

std::string format(const RealCase& c) {
    switch (c.kind[0]) {
        case 'F': return format_F(c.value, c.w, c.d);
        case 'E': return format_E(c.value, c.w, c.d);
        default: return format_G(c.value, c.w, c.d);
    }
}

// Expected strings printed by tests/reference/fortran_format_reference.py
// (an exact-decimal model of Fortran output with halves rounded away from
// zero), checked by hand against Fortran's rules.
const RealCase kReferenceCases[] = {
    // ties on the exact binary value: 0.125 is a tie, 2.675 lies below it
    {"F", 0.125, 5, 2, " 0.13"},
    {"F", 2.675, 5, 2, " 2.67"},
    // a negative value rounding to zero keeps its sign
    {"F", -0.001, 5, 2, "-0.00"},
    // the zero digit before the point gives way to the sign, then asterisks
    {"F", 0.5, 4, 2, "0.50"},
    {"F", -0.5, 4, 2, "-.50"},
    {"F", -0.5, 3, 2, "***"},
    {"F", 99999999.0, 10, 0, " 99999999."},
    {"F", 0.3, 3, 0, " 0."},
    {"F", 123.456, 5, 2, "*****"},
    {"F", 9.9999999, 10, 7, " 9.9999999"},
    {"F", 1e+20, 25, 1, "  100000000000000000000.0"},
    {"F", 0.0, 6, 3, " 0.000"},
    // with no digit after the point the zero before it must stay
    {"F", 0.0, 1, 0, "*"},
    {"F", 0.3, 1, 0, "*"},
    {"F", 0.0, 2, 1, ".0"},
    {"E", 150000000.0, 10, 4, "0.1500E+09"},
    {"E", -150000000.0, 10, 4, "-.1500E+09"},
    {"E", -150000000.0, 9, 4, "*********"},
    {"E", 0.0, 10, 4, "0.0000E+00"},
    // a three-digit exponent drops the letter
    {"E", 1e+100, 10, 4, "0.1000+101"},
    {"E", 1e-100, 10, 4, "0.1000E-99"},
    {"E", 12345.0, 12, 4, "  0.1235E+05"},
    // rounding carries into the exponent
    {"E", 0.99995, 10, 4, "0.1000E+01"},
    {"E", 5e-08, 10, 4, "0.5000E-07"},
    {"E", 1e+300, 12, 3, "   0.100+301"},
    {"G", 150000000.0, 10, 4, "0.1500E+09"},
    {"G", -150000000.0, 10, 4, "-.1500E+09"},
    {"G", 5e-08, 10, 4, "0.5000E-07"},
    // the F range 0.1 <= |x| < 10**d is judged after rounding to d digits
    {"G", 0.1, 10, 4, "0.1000    "},
    {"G", 0.099996, 10, 4, "0.1000    "},
    {"G", 0.09999, 10, 4, "0.9999E-01"},
    {"G", 1.0, 10, 4, " 1.000    "},
    {"G", 9999.4, 10, 4, " 9999.    "},
    {"G", 9999.5, 10, 4, "0.1000E+05"},
    {"G", 9.99996, 10, 4, " 10.00    "},
    {"G", -2.5, 10, 4, "-2.500    "},
    {"G", 0.0, 10, 4, " 0.000    "},
    {"G", 1500000.0, 8, 2, "0.15E+07"},
    {"G", -1500000.0, 8, 2, "-.15E+07"},
    {"G", 1.5, 21, 14, "  1.5000000000000    "},
    {"G", 1.5e+20, 21, 14, " 0.15000000000000E+21"},
    // zero in a field too narrow for its fixed form is all asterisks
    {"G", 0.0, 7, 5, "*******"},
    {"G", 0.0, 8, 5, "********"},
    {"G", 0.0, 5, 1, "*****"},
    {"G", 0.0, 9, 5, ".0000    "},
    {"G", 0.0, 6, 2, ".0    "},
};

TEST(FortranFormat, RealFieldsMatchReferenceTable) {
    for (const RealCase& c : kReferenceCases) {
        EXPECT_EQ(format(c), c.expected) << c.kind << c.w << "." << c.d << " of " << c.value;
    }
}

TEST(FortranFormat, IntegerFields) {
    EXPECT_EQ(format_I(0, 5), "    0");
    EXPECT_EQ(format_I(-5, 3), " -5");
    EXPECT_EQ(format_I(-5, 2), "-5");
    EXPECT_EQ(format_I(-5, 1), "*");
    EXPECT_EQ(format_I(12345, 4), "****");
    EXPECT_EQ(format_I(7, 5, 3), "  007");
    EXPECT_EQ(format_I(-7, 5, 3), " -007");
    EXPECT_EQ(format_I(0, 3, 0), "   ");
    EXPECT_EQ(format_I(LLONG_MIN, 20), "-9223372036854775808");
}

TEST(FortranFormat, NonFiniteValuesAndDegenerateFields) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(format_F(std::nan(""), 10, 3), "       NaN");
    EXPECT_EQ(format_G(inf, 10, 4), "  Infinity");
    EXPECT_EQ(format_E(-inf, 10, 4), " -Infinity");
    EXPECT_EQ(format_F(-inf, 5, 1), " -Inf");
    EXPECT_EQ(format_F(inf, 2, 1), "**");
    EXPECT_EQ(format_F(1.0, 0, 1), "");
    EXPECT_EQ(format_E(1.0, 6, 0), "******");
    EXPECT_EQ(format_G(1.0, 4, 2), "****");  // no room for F(w-4)
}

TEST(FortranFormat, WideFixedFieldsGrowOnlyWhenTheValueOverflows) {
    EXPECT_EQ(kernels::format_F_wide(1.0, 14, 7), "     1.0000000");
    EXPECT_EQ(kernels::format_F_wide(-99999.5, 14, 7), "-99999.5000000");
    EXPECT_EQ(kernels::format_F_wide(-1.0e7, 14, 7), "-10000000.0000000");
    EXPECT_EQ(kernels::format_F_wide(2.0e7, 14, 7), "20000000.0000000");
    EXPECT_EQ(kernels::format_F_wide(std::nan(""), 14, 7), "           NaN");
    EXPECT_EQ(kernels::format_F_wide(1.0, 0, 7), "");
}

TEST(FortranFormat, TextFields) {
    EXPECT_EQ(format_A("abc", 5), "  abc");
    EXPECT_EQ(format_A("abcdef", 3), "abc");
    EXPECT_EQ(format_A("", 2), "  ");
}

// Reads a field back; the letterless three-digit exponent gets its E again.
double read_back(std::string field) {
    const auto first = field.find_first_not_of(' ');
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    const auto sign = field.find_last_of("+-");
    if (sign != std::string::npos && sign > 0 && field[sign - 1] != 'E') field.insert(sign, "E");
    double value = 0.0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

// Over many magnitudes every field has its width, and a field that is not
// all asterisks holds the value to within half a unit of its last digit.
TEST(FortranFormat, FieldsKeepWidthAndRoundToHalfAUnit) {
    for (int e = -120; e <= 120; e += 7) {
        for (double mantissa : {1.0, 1.23456789, -4.99999, 9.87654321, -7.5}) {
            const double x = mantissa * std::pow(10.0, e);
            for (int d : {1, 4, 7}) {
                const std::string f = format_F(x, 24, d);
                const std::string ef = format_E(x, 16, d);
                const std::string g = format_G(x, 16, d);
                ASSERT_EQ(f.size(), 24u);
                ASSERT_EQ(ef.size(), 16u);
                ASSERT_EQ(g.size(), 16u);
                if (f[0] != '*') {
                    EXPECT_LE(std::fabs(read_back(f) - x), 0.5 * std::pow(10.0, -d) * (1 + 1e-9)) << f;
                }
                const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) + 1 - d);
                EXPECT_LE(std::fabs(read_back(ef) - x), 0.5 * unit * (1 + 1e-9)) << ef;
                EXPECT_LE(std::fabs(read_back(g) - x), 0.5 * unit * (1 + 1e-9)) << g;
            }
        }
    }
}

}  // namespace
