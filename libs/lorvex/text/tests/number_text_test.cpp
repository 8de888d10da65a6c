// Numbers to text and back, as table cells and edit fields use them.

#include "lorvex/conversions.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <climits>
#include <cmath>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lorvex::CCmpVal;
using lorvex::CRect;

std::string dbl_text(double v) {
    std::string text = "stale";
    lorvex::DblVal_to_CString(text, v);
    return text;
}

struct DblFormCase {
    double value;
    const char* text;
};

// The six-decimal and exponent forms below were checked against printf-style
// formatting with tests/reference/fixed_forms.py.

// Ordinary values keep the six-decimal form with trailing zeros trimmed.
TEST(DblValToCString, OrdinaryValuesKeepTheShortFixedForm) {
    const DblFormCase cases[] = {
        {0.25, "0.25"},        {3.0, "3.0"},        {-1234.5, "-1234.5"},   {0.0, "0.0"},
        {-0.0, "-0.0"},        {100.0, "100.0"},    {0.1 + 0.2, "0.3"},     {0.05, "0.05"},
        {0.123456789, "0.123457"}, {2.675, "2.675"}, {1e6, "1000000.0"},   {-7.0000004, "-7.0"},
        // A computed value with noise far below six decimals stays plain.
        {0.030000000000000002, "0.03"},
    };
    for (const auto& c : cases) EXPECT_EQ(dbl_text(c.value), c.text) << c.value;
}

// A value that six decimals would lose, or carry to only a few digits, takes
// the exponent form rather than coming back as 0.0 or as another number.
TEST(DblValToCString, SmallValuesAreNotLostToZero) {
    const DblFormCase cases[] = {
        {1e-7, "1.0e-07"},
        {1.5e-6, "1.5e-06"},
        {-2.5e-9, "-2.5e-09"},
        {0.0001234567, "1.234567e-04"},
        {1.2345670000000001e-05, "1.234567e-05"},
        {3e-300, "3.0e-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(dbl_text(c.value), c.text) << c.value;
}

TEST(DblValToCString, WrittenValuesReadBackCloseToThemselves) {
    const double values[] = {1e-7,  -3.3e-12, 1.234567e-5, 0.049999, 5e-7,     4.9e-7, 0.012345678,
                             0.25,  -1e-15,   123.456789,  1e-320,   -0.0009999, 7.5e-6};
    for (const double v : values) {
        double back = 0.0;
        ASSERT_EQ(lorvex::CString_to_DblVal(dbl_text(v), back), 1) << v;
        EXPECT_NE(back, 0.0) << v;
        EXPECT_LE(std::abs(back - v), 1e-5 * std::abs(v)) << v << " written as " << dbl_text(v);
    }
}

TEST(DblValToCString, HugeValueHasAllItsDigits) {
    const std::string text = dbl_text(1e200);
    EXPECT_GT(text.size(), 200u);
    EXPECT_EQ(text.substr(text.size() - 2), ".0");
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, 1e200);
}

TEST(RemoveZeroesFromCString, StopsAtTheDigitAfterThePointAndAtTheFirstCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.500000", "1.5"}, {"2.000000", "2.0"}, {"-0.000000", "-0.0"}, {"100.000000", "100.0"},
        {"000", "0"},        {"", ""},            {"10", "1"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        lorvex::RemoveZeroesFromCString(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(NumberToText, IntegersComplexAndRectangles) {
    std::string text;
    lorvex::IntVal_to_CString(text, -7);
    EXPECT_EQ(text, "-7");
    lorvex::IntVal_to_CString(text, INT_MIN);
    EXPECT_EQ(text, "-2147483648");

    CCmpVal z(1.5, -2.0);
    z.re = 99.0;  // only the second pair is shown
    z.im = 99.0;
    lorvex::CmpVal_to_CString(text, z);
    EXPECT_EQ(text, "(1.5,-2.0)");

    lorvex::CRect_to_CString(text, CRect{10, -20, 30, 40});
    EXPECT_EQ(text, "10 -20 30 40");
}

TEST(ArrayToText, RangesOfTheCallersArray) {
    std::string text = "stale";
    const std::vector<int> ints{99, 7, -1, 0};
    lorvex::IntArr_to_CString(text, ints, 1, 3);
    EXPECT_EQ(text, "7 -1 0");

    const std::vector<double> reals{0.5, 2.0, 1e-7};
    lorvex::DblArr_to_CString(text, reals, 0, 1);
    EXPECT_EQ(text, "0.500000 2.000000");
    lorvex::DblArr_to_CString(text, reals, 2, 2);
    EXPECT_EQ(text, "1.0e-07");

    lorvex::DblArr_to_CString(text, reals, 2, 1);
    EXPECT_EQ(text, "");
    EXPECT_THROW(lorvex::DblArr_to_CString(text, reals, 1, 3), std::out_of_range);
    EXPECT_THROW(lorvex::IntArr_to_CString(text, ints, -1, 0), std::out_of_range);
}

struct DblReadCase {
    const char* text;
    double value;
    int result;
};

TEST(CStringToDblVal, ReadsOneListDirectedReal) {
    const DblReadCase cases[] = {
        {"1.5", 1.5, 1},   {"   2", 2.0, 1},     {"1e3", 1000.0, 1},  {"1.5d0", 1.5, 1},
        {"1,5", 1.0, 1},   {"-0.25 x", -0.25, 1}, {"1.0e-07", 1e-7, 1},
        {"abc", 0.0, 0},   {"1.5x", 0.0, 0},     {"", 0.0, 0},
        {"    ", 0.0, 1},  {" \t ", 0.0, 1},
    };
    for (const auto& c : cases) {
        double value = 42.0;
        EXPECT_EQ(lorvex::CString_to_DblVal(c.text, value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(CStringToCmpVal, ReadsAParenthesisedPairIntoBothCopies) {
    CCmpVal z;
    ASSERT_EQ(lorvex::CString_to_CmpVal("(1.5,-2)", z), 1);
    EXPECT_EQ(z.re, 1.5);
    EXPECT_EQ(z.im, -2.0);
    EXPECT_EQ(z.re2, 1.5);
    EXPECT_EQ(z.im2, -2.0);

    const std::pair<const char*, int> zero_cases[] = {{"1.5", 0}, {"(1.5,", 0}, {"", 0}, {"   ", 1}};
    for (const auto& [text, result] : zero_cases) {
        z = CCmpVal(7.0, 7.0);
        EXPECT_EQ(lorvex::CString_to_CmpVal(text, z), result) << '"' << text << '"';
        EXPECT_EQ(z.re, 0.0);
        EXPECT_EQ(z.im, 0.0);
        EXPECT_EQ(z.re2, 0.0);
        EXPECT_EQ(z.im2, 0.0);
    }
}

struct IntReadCase {
    const char* text;
    int value;
    int result;
};

// A typed integer is read as itself or refused; it is never turned into a
// different number (a sign dropped, digits of a real glued together).
TEST(CStringToIntVal, ReadsTheIntegerOrFails) {
    const IntReadCase cases[] = {
        {"-5", -5, 1},        {"+7", 7, 1},         {"  12  ", 12, 1},   {"4 2", 4, 1},
        {"-2147483648", INT_MIN, 1},                {"2147483647", INT_MAX, 1},
        {"1.5", 0, 0},        {"2e3", 0, 0},        {"abc", 0, 0},       {"12abc", 0, 0},
        {",5", 0, 0},         {"", 0, 0},           {"   ", 0, 0},       {"2147483648", 0, 0},
    };
    for (const auto& c : cases) {
        int value = 42;
        EXPECT_EQ(lorvex::CString_to_IntVal(c.text, value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

struct RectReadCase {
    const char* text;
    CRect rect;
    int result;
};

TEST(CStringToCRect, NeedsExactlyFourNumbers) {
    const RectReadCase cases[] = {
        {"10, 20 30,40", {10, 20, 30, 40}, 1},
        {"1.6 2 3 4", {2, 2, 3, 4}, 1},
        {"-2.5 0 1\r\n 2", {-2, 0, 1, 2}, 1},
        {"1 2 3", {}, 0},
        {"1 2 3 4 5", {}, 0},
        {"10 x 30 40", {}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        CRect rect{9, 9, 9, 9};
        EXPECT_EQ(lorvex::CString_to_CRect(c.text, rect), c.result) << '"' << c.text << '"';
        EXPECT_EQ(rect, c.rect) << '"' << c.text << '"';
    }
}

TEST(CStringToArrays, ReadWordByWordKeepingOldValuesWhereNothingReads) {
    std::vector<double> reals{-1.0, -1.0, -1.0};
    lorvex::CString_to_DblArr("1.5 x 3", reals, 0, 2);
    EXPECT_EQ(reals, (std::vector<double>{1.5, -1.0, 3.0}));

    std::vector<double> wide(6, -1.0);
    lorvex::CString_to_DblArr("1 2", wide, 1, 4);
    EXPECT_EQ(wide, (std::vector<double>{-1.0, 1.0, 2.0, -1.0, -1.0, -1.0}));

    // Only the blank separates; the rest of a word is skipped.
    reals.assign(3, -1.0);
    lorvex::CString_to_DblArr("1.5x 2,9 +.5e1", reals, 0, 2);
    EXPECT_EQ(reals, (std::vector<double>{1.5, 2.0, 5.0}));

    std::vector<int> ints{0, 0, 0, 0};
    lorvex::CString_to_IntArr("3.7 -4 +5 99999999999", ints, 0, 3);
    EXPECT_EQ(ints, (std::vector<int>{3, -4, 5, 0}));

    EXPECT_THROW(lorvex::CString_to_IntArr("1", ints, 0, 4), std::out_of_range);
    lorvex::CString_to_IntArr("1", ints, 3, 2);  // empty range: nothing touched
    EXPECT_EQ(ints, (std::vector<int>{3, -4, 5, 0}));
}

// Restores the C and C++ global locales when a test ends.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : saved_c_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                try {
                    std::locale::global(std::locale(name));
                } catch (const std::runtime_error&) {
                }
                active_ = true;
                return;
            }
        }
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_ALL, saved_c_.c_str());
        std::locale::global(saved_cpp_);
    }
    bool active() const { return active_; }

private:
    std::string saved_c_;
    std::locale saved_cpp_;
    bool active_ = false;
};

TEST(NumberText, LocaleDoesNotChangeTheDecimalPoint) {
    CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";

    std::string text;
    lorvex::DblVal_to_CString(text, 0.5);
    EXPECT_EQ(text, "0.5");
    lorvex::DblVal_to_CString(text, 1e-7);
    EXPECT_EQ(text, "1.0e-07");
    const std::vector<double> reals{2.5};
    lorvex::DblArr_to_CString(text, reals, 0, 0);
    EXPECT_EQ(text, "2.500000");

    double value = 0.0;
    EXPECT_EQ(lorvex::CString_to_DblVal("0.5", value), 1);
    EXPECT_EQ(value, 0.5);
    std::vector<double> read{0.0};
    lorvex::CString_to_DblArr("2.5", read, 0, 0);
    EXPECT_EQ(read[0], 2.5);
    CRect rect;
    EXPECT_EQ(lorvex::CString_to_CRect("1.6 2 3 4", rect), 1);
    EXPECT_EQ(rect.left, 2);
}

}  // namespace
