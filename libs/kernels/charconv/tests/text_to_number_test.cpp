// CHAR_TO_REL / CHAR_TO_CMP / CHAR_TO_INT: the first value and the flag.
#include "kernels/charconv.h"

#include <gtest/gtest.h>

namespace {

using namespace kernels;

TEST(TextToNumber, IntegerKeepsItsSign) {
    struct Case {
        const char* text;
        int flag;
        int value;
    };
    const Case cases[] = {
        {"-5", 1, -5},        {"  17 junk", 1, 17},  // only the first item counts
        {"-5.5", 0, 0},       {"abc", 0, 0},
        {"", 0, 0},           {"   ", 0, 0},         // no value at all is unreadable
        {"/", 1, 123},        {", 9", 1, 123},       // a null first item keeps the preset
    };
    for (const Case& c : cases) {
        int value = 123;
        int flag = -1;
        CHAR_TO_INT(c.text, value, flag);
        EXPECT_EQ(flag, c.flag) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(TextToNumber, RealAndComplex) {
    double x = 7.0;
    int flag = 0;
    CHAR_TO_REL("1.5D2, 8", x, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(x, 150.0);
    CHAR_TO_REL("1.5D2x", x, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(x, 0.0);

    double re = 5.0;
    double im = 5.0;
    CHAR_TO_CMP(" (1,-2.5e-1) ", re, im, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(re, 1.0);
    EXPECT_EQ(im, -0.25);
    CHAR_TO_CMP("1.0", re, im, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(re, 0.0);
    EXPECT_EQ(im, 0.0);
}

}  // namespace
