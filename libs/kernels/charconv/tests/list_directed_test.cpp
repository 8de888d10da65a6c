// Free-form reading of numbers: separators, nulls, repeats, "/" and the forms
// of integers, reals and complex values.
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

namespace {

using kernels::ListDirectedReader;
using kernels::ListStatus;
using kernels::read_values;

// No expected value in the tables equals this preset, so finding it afterwards shows that the read
// stored nothing.
constexpr int kUntouched = -99;

struct IntCase {
    const char* text;
    ListStatus status;
    int value;  // kUntouched: the target keeps its preset
};

// Each case makes one read from a fresh reader, so only the first item decides the status: "  42
// , 3" gives 42 and "5/" is ok, the slash being left for a later read. A leading comma or slash
// stores nothing.
TEST(ListDirected, FirstIntegerOfText) {
    // The smallest int is spelled -2147483647 - 1 because the literal 2147483648 does not fit an
    // int before the minus is applied.
    const IntCase cases[] = {
        {"-5", ListStatus::ok, -5},          // the sign is part of the number
        {"+7", ListStatus::ok, 7},
        {"  42  , 3", ListStatus::ok, 42},
        {"\t12\r\n", ListStatus::ok, 12},
        {"3*8", ListStatus::ok, 8},
        {"-2147483648", ListStatus::ok, -2147483647 - 1},
        {"2147483648", ListStatus::error, kUntouched},
        {"5.0", ListStatus::error, kUntouched},  // a real is no integer
        {"12abc", ListStatus::error, kUntouched},
        {"- 5", ListStatus::error, kUntouched},
        {"0*5", ListStatus::error, kUntouched},  // a repeat count is positive
        {"", ListStatus::end, kUntouched},
        {"    ", ListStatus::end, kUntouched},
        {", 4", ListStatus::null_value, kUntouched},
        {"/ 4", ListStatus::slash, kUntouched},
        {"5/", ListStatus::ok, 5},
    };
    for (const IntCase& c : cases) {
        ListDirectedReader reader(c.text);
        int value = kUntouched;
        EXPECT_EQ(reader.next_int(value), c.status) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(ListDirected, RealForms) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A sign directly after the digits starts an exponent. 0.17976931348623157+309 must be scaled
    // as a whole: the result is the largest double, while 1e309 alone would overflow.
    const Case cases[] = {
        {"1.5D-3", true, 1.5e-3}, {"1.5d+2", true, 150.0}, {"2E2", true, 200.0},
        {".5", true, 0.5},        {"5.", true, 5.0},        {"-2", true, -2.0},
        {"+1e-400", true, 0.0},   // underflow reads as zero
        {"1e400", false, 0.0},    {"1e", false, 0.0},       {"1.5q3", false, 0.0},
        {"0x1p3", false, 0.0},    {"1..5", false, 0.0},     {".", false, 0.0},
        {"(1,2)", false, 0.0},
        // a signed exponent without its letter, as written past E+99
        {"1+5", true, 1e5},       {"0.17976931348623157+309", true, 1.7976931348623157e308},
        {"-0.12345-120", true, -0.12345e-120}, {"1+", false, 0.0}, {"1-5x", false, 0.0},
        {"1+-5", false, 0.0},     {"+", false, 0.0},        {"1e+5+3", false, 0.0},
    };
    for (const Case& c : cases) {
        double value = 0.0;
        const bool read = kernels::read_first_double(c.text, value);
        EXPECT_EQ(read, c.ok) << c.text;
        // The value is compared only after a successful read; this table does not pin what a
        // failed one leaves behind.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    double value = 0.0;
    EXPECT_TRUE(kernels::read_first_double("-Infinity", value));
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(kernels::read_first_double("+INF", value));
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(kernels::read_first_double("NaN", value));
    // A not-a-number is unequal even to itself, so EXPECT_EQ cannot check it.
    EXPECT_TRUE(std::isnan(value));
    // The special words must match as whole items: neither a longer word nor a mere beginning
    // counts.
    for (const char* word : {"infinite", "nano", "in", "-n"}) EXPECT_FALSE(kernels::read_first_double(word, value)) << word;
    // Items longer than the usual field.
    const std::string long_item = "+0." + std::string(70, '0') + "25D+3";
    // The 25 ends at the 72nd decimal, which makes 2.5e-71, and D+3 raises it to 2.5e-68.
    EXPECT_TRUE(kernels::read_first_double(long_item, value));
    EXPECT_DOUBLE_EQ(value, 2.5e-68);
    EXPECT_FALSE(kernels::read_first_double(long_item + "x", value));
}

TEST(ListDirected, ComplexForms) {
    std::complex<double> z;
    EXPECT_TRUE(kernels::read_first_complex("(1.5, -2D0)", z));
    EXPECT_EQ(z, std::complex<double>(1.5, -2.0));
    EXPECT_TRUE(kernels::read_first_complex("  ( 1 , 2 ) 7", z));
    EXPECT_EQ(z, std::complex<double>(1.0, 2.0));
    // In "(1,2" both parts are readable before the closing parenthesis is missed, so the target
    // may be written only once the whole form has been accepted.
    for (const char* bad : {"1.5", "(1,2", "(1;2)", "(1,2,3)", "(1,2)x", "()"}) {
        std::complex<double> untouched(9.0, 9.0);
        EXPECT_FALSE(kernels::read_first_complex(bad, untouched)) << bad;
        EXPECT_EQ(untouched, std::complex<double>(9.0, 9.0)) << bad;
    }
}

TEST(ListDirected, SequenceWithRepeatsNullsAndSlash) {
    std::array<int, 8> values;
    values.fill(kUntouched);
    // 1 and 2 fill two slots, 3*4 the next three, the empty place between the commas skips the
    // sixth, and 5 takes the seventh. The slash ends the read before 9, so the eighth keeps its
    // preset too.
    EXPECT_EQ(read_values("1, 2 3*4 ,, 5 / 9", values), ListStatus::slash);
    const std::array<int, 8> expected{1, 2, 4, 4, 4, kUntouched, 5, kUntouched};
    EXPECT_EQ(values, expected);

    std::array<int, 3> nulls{0, 0, 0};
    // A repeat count with no value after it stands for that many nulls: two slots are skipped and
    // 7 lands in the third.
    EXPECT_EQ(read_values("2* 7", nulls), ListStatus::ok);
    EXPECT_EQ(nulls, (std::array<int, 3>{0, 0, 7}));

    std::array<double, 3> reals{};
    // Two values for three targets: the text runs out, which gives end, yet the values already
    // read stay stored.
    EXPECT_EQ(read_values("1,\t2.5D1\r\n", reals), ListStatus::end);
    EXPECT_EQ(reals[0], 1.0);
    EXPECT_EQ(reals[1], 25.0);

    std::array<int, 4> broken{0, 0, 0, 0};
    // Values before the bad item are kept; nothing after it is stored, not even the readable 4.
    EXPECT_EQ(read_values("1 2 x 4", broken), ListStatus::error);
    EXPECT_EQ(broken, (std::array<int, 4>{1, 2, 0, 0}));

    std::array<std::complex<double>, 4> zs{};
    // The comma inside parentheses belongs to the pair, and the repeat count applies to the whole
    // pair: 1 + 2 + 1 values fill the four slots.
    EXPECT_EQ(read_values("(1,2),2*(3,-4) , (0.5,0)", zs), ListStatus::ok);
    EXPECT_EQ(zs[1], std::complex<double>(3.0, -4.0));
    EXPECT_EQ(zs[2], std::complex<double>(3.0, -4.0));
    EXPECT_EQ(zs[3], std::complex<double>(0.5, 0.0));
}

TEST(ListDirected, ReaderStopsAfterSlashAndAfterError) {
    ListDirectedReader after_slash("1 / 2");
    int v = 0;
    EXPECT_EQ(after_slash.next_int(v), ListStatus::ok);
    EXPECT_EQ(after_slash.next_int(v), ListStatus::slash);
    // Slash and error are lasting states of the reader: repeated calls return the same status and
    // never reach the 2 that follows.
    EXPECT_EQ(after_slash.next_int(v), ListStatus::slash);
    EXPECT_EQ(v, 1);

    ListDirectedReader after_error("x 2");
    EXPECT_EQ(after_error.next_int(v), ListStatus::error);
    EXPECT_EQ(after_error.next_int(v), ListStatus::error);
}

}  // namespace
