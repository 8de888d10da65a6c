/*
 * Pins the number texts character by character, blanks included, since callers depend on the
 * column of each sign and digit. Tables of values on both sides of the band limits drive the real
 * forms, and two tests read the text back as a number. The last test provokes the stops and looks
 * at both the exception and the printed lines.
 */
#include "numtext/numtext.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zivazo::RELL_TO_CHAR;
using zivazo::RELS_TO_CHAR;

struct RealCase {
    double x;
    std::string text;
};

// Expected texts follow the Fortran edit descriptors of each band: F10.d and
// G10.2 (exponent form "0.dd E+ee" right-justified), sign next to the number.
TEST(EngineRealText, TenCharacterFormFollowsItsBands) {
    // 9999999.9 is the inclusive end of the last band and 1e7 lies just beyond it. "0.10E+08"
    // needs eight of the ten columns, which is why two blanks precede it and a minus goes to
    // column 2.
    const RealCase cases[] = {
        {0.0, " 0.0000000"},         {1e-20, " 0.0000000"},     // at or below EPS
        {0.5, " 0.5000000"},         {-0.5, "-0.5000000"},
        {1e-8, "  0.10E-07"},        {-1e-8, " -0.10E-07"},     // sign in column 2
        {12.5, " 12.500000"},        {-999.99999, "-999.99999"},
        {9999999.9, " 9999999.9"},   {1e7, "  0.10E+08"},       // no F10.0 band
        {-123456789.0, " -0.12E+09"},
    };
    for (const auto& c : cases) EXPECT_EQ(RELL_TO_CHAR(c.x, 1e-14), c.text) << c.x;
}

TEST(EngineRealText, EightCharacterFormFollowsItsBands) {
    // Here "0.1E-05" fills seven of eight columns, so the sign falls in column 1, unlike in the
    // ten-character form.
    const RealCase cases[] = {
        {0.0, " 0.00000"},   {1e-6, " 0.1E-05"},  {-1e-6, "-0.1E-05"},
        {2.0, " 2.00000"},   {-2.5, "-2.50000"},  {99999.9, " 99999.9"},
        {123456.0, " 0.1E+06"},                    // the library would give F8.0 here
    };
    for (const auto& c : cases) EXPECT_EQ(RELS_TO_CHAR(c.x, 1e-14), c.text) << c.x;
}

TEST(EngineRealText, TheValuePassedIsNeverChanged) {
    // Not const, so that a parameter turned into a non-const reference would still compile and the
    // later check on x would show the change.
    double x = 1e-9;
    EXPECT_EQ(RELL_TO_CHAR(x, 1e-5), " 0.0000000");
    EXPECT_EQ(zivazo::REL_CUT(x, 1e-5), 0.0);
    EXPECT_EQ(x, 1e-9);
    EXPECT_EQ(zivazo::REL_CUT(-0.25, 1e-5), -0.25);
}

TEST(EngineRealText, TwentyOneCharacterFormReadsBackExactlyAndPutsTheSignNextToIt) {
    EXPECT_EQ(zivazo::RELE_TO_CHAR(1.5, 1e-14), "  1.5000000000000    ");
    EXPECT_EQ(zivazo::RELE_TO_CHAR(-1.5, 1e-14), " -1.5000000000000    ");
    EXPECT_EQ(zivazo::RELE_TO_CHAR(0.0, 1e-14), " 0.00000000000000    ");
    // A negative value under the threshold must lose its minus together with its digits.
    EXPECT_EQ(zivazo::RELE_TO_CHAR(-1e-15, 1e-14), " 0.00000000000000    ");
    // 0.1 and -2/3 take the fixed form of G21.14, the other two the exponent form. Fourteen
    // significant digits bound the relative error by 5e-14, which the 1e-13 tolerance covers.
    for (double x : {0.1, -2.0 / 3.0, 6.02214076e23, -1.25e-7}) {
        std::string text = zivazo::RELE_TO_CHAR(x, 1e-14);
        ASSERT_EQ(text.size(), 21u);
        double back = 0.0;
        ASSERT_TRUE(kernels::read_first_double(text, back)) << text;
        EXPECT_NEAR(back, x, std::abs(x) * 1e-13) << text;
    }
}

TEST(EngineRealText, ComplexFormsUseTheEngineParts) {
    EXPECT_EQ(zivazo::CMPS_TO_CHAR({1.5, -2.0}, 1e-5), "( 1.50000,-2.00000)");
    EXPECT_EQ(zivazo::CMPL_TO_CHAR({-1e-8, 0.5}, 1e-14), "( -0.10E-07, 0.5000000)");
    // A zero imaginary part joins with "+", and its leading blank becomes the "i".
    EXPECT_EQ(zivazo::CMPI_TO_CHAR({1.0, 0.0}, 1e-14), "( 1.0000000+i0.0000000)");
    EXPECT_EQ(zivazo::CMPI_TO_CHAR({1.0, -2.0}, 1e-14), "( 1.0000000-i2.0000000)");
}

TEST(EngineRealText, RoundToOneDecimalTakesHalvesAwayFromZero) {
    // 2.25 is exact in binary, so both signs are true ties. 0.05 has no whole part: 0.5 + 0.5
    // truncates to 1, giving 0.1.
    const std::pair<double, double> cases[] = {{2.25, 2.3}, {-2.25, -2.3}, {2.24, 2.2}, {0.05, 0.1}, {-7.0, -7.0}};
    for (auto [x, rounded] : cases) EXPECT_DOUBLE_EQ(zivazo::REL_ROUND1(x), rounded) << x;
}

TEST(EngineRealText, DoubleTextAlwaysCarriesTheLetterD) {
    std::string text;
    int len = 0;
    zivazo::DBL_TO_CHAR(1.5, text, len);
    EXPECT_EQ(text.substr(0, len), "  1.5000000000000D+00");
    EXPECT_EQ(text.size(), 60u);
    zivazo::DBL_TO_CHAR(1.5e20, text, len);
    EXPECT_EQ(text.substr(0, len), " 0.15000000000000D+21");
    // A three-digit exponent drops the letter in G21.14; the text must still
    // read back as the number.
    zivazo::DBL_TO_CHAR(-2.5e100, text, len);
    // The inserted letter makes this text 22 columns long, one more than the 21 of the other two.
    EXPECT_EQ(text.substr(0, len), "-0.25000000000000D+101");
    double back = 0.0;
    ASSERT_TRUE(kernels::read_first_double(text, back));
    EXPECT_DOUBLE_EQ(back, -2.5e100);
}

TEST(EngineIntegerText, LeftJustifiedAndZeroFilledForms) {
    struct Case {
        int value;
        std::string text;
        int len;
    };
    const Case left[] = {{0, "0         ", 1}, {999999999, "999999999 ", 9}, {-1, "          ", 0}, {1000000000, "          ", 0}};
    for (const auto& c : left) {
        // The x characters reveal any column that is not overwritten, and -5 tells an unset length
        // from a length of 0.
        std::string text = "xxxxxxxxxx";
        int len = -5;
        zivazo::INT_TO_CHARL(text, 10, c.value, len);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(len, c.len) << c.value;
    }

    std::string text = "xxxxx";
    int len = -5;
    zivazo::INT_TO_CHARZ(text, 5, 7, 120, len);
    EXPECT_EQ(text, "007  ");
    EXPECT_EQ(len, 3);
    // Reuses the text holding "007", so the old digits must be blanked first.
    zivazo::INT_TO_CHARZ(text, 5, 7, 9, len);
    EXPECT_EQ(text, "7    ");
    EXPECT_EQ(len, 1);
    len = -5;
    zivazo::INT_TO_CHARZ(text, 2, 7, 120, len);  // MAXV needs three digits
    EXPECT_EQ(text.substr(0, 2), "  ");
    EXPECT_EQ(len, -5);
}

TEST(EngineTextStops, LimitsEndTheRunThroughTheOrderlyStop) {
    std::string text;
    int len = 0;
    try {
        // One above the largest accepted magnitude, 99999999.
        zivazo::INT_TO_CHAR(100000000, text, 10, len);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<INT_TO_CHAR>: INT VALUE IS TOO BIG>");
        EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
    }
    zivazo::INT_TO_CHAR(-7, text, 10, len);
    EXPECT_EQ(text.substr(0, len), "-7");

    // Captured output matters here because the length stop ends with a blank message; its
    // explanation is in the lines printed before.
    engine::testing::CapturedOutput out;
    EXPECT_THROW(zivazo::REL_TO_CHAR(1.0, text, 7, len), engine::RunStop);
    EXPECT_EQ(out.str(),
              "Terminated in <REL_TO_CHAR>:\nCharacter lenght 7 passed to this subroutine\n"
              "is too small. Minimum allowed value is 8\n");
    zivazo::REL_TO_CHAR(1e-10, text, 8, len);  // threshold 1e-14: not cut
    EXPECT_EQ(text.substr(0, len), " 0.1E-09");
    EXPECT_THROW(zivazo::CMP_TO_CHAR({1.0, 1.0}, text, 18, len), engine::RunStop);
}

}  // namespace
