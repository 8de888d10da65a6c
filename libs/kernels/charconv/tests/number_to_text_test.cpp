// The numerical routines' fixed-width number texts, at the edges of their
// magnitude bands, and the writers that stop on bad arguments.
#include "kernels/charconv.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

using namespace kernels;

struct TextCase {
    double x;
    const char* expected;
};

// Each band's upper bound belongs to the band; just above it the next band
// (or the exponent form) takes over.
TEST(RellToChar, BandEdges) {
    const TextCase cases[] = {
        {0.0, " 0.0000000"},
        {-0.5, "-0.5000000"},
        {-3.25, "-3.2500000"},
        {1e-7, " 0.0000001"},
        {5e-8, "0.5000E-07"},
        {-5e-8, "-.5000E-07"},
        {9.9999999, " 9.9999999"},
        {9.99999991, " 10.000000"},
        {99.999999, " 99.999999"},
        {123.456, " 123.45600"},
        {999.99999, " 999.99999"},
        {9999.9999, " 9999.9999"},
        {99999.999, " 99999.999"},
        {999999.99, " 999999.99"},
        {9999999.9, " 9999999.9"},
        {-9999999.9, "-9999999.9"},
        {99999999.0, " 99999999."},
        {-99999999.0, "-99999999."},
        {1.5e8, "0.1500E+09"},
        {-1.5e8, "-.1500E+09"},
        {1e100, "0.1000+101"},
        {-1e-100, "-.1000E-99"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(RELL_TO_CHAR(c.x, 0.0), c.expected) << c.x;
    }
}

TEST(RelsToChar, BandEdges) {
    const TextCase cases[] = {
        {0.0, " 0.00000"},
        {1e-5, " 0.00001"},
        {5e-6, "0.50E-05"},
        {9.99999, " 9.99999"},
        {-12.5, "-12.5000"},
        {99999.9, " 99999.9"},
        {-99999.9, "-99999.9"},
        {123456.0, " 123456."},
        {999999.0, " 999999."},
        {1e6, "0.10E+07"},
        {-1e6, "-.10E+07"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(RELS_TO_CHAR(c.x, 0.0), c.expected) << c.x;
    }
}

// A value at or below EPS prints as zero; the modifiable form also sets the
// caller's variable to 0, the const form leaves it.
TEST(RealTexts, ThresholdCutsToZero) {
    double x = 1e-9;
    EXPECT_EQ(RELL_TO_CHAR(x, 1e-8), " 0.0000000");
    EXPECT_EQ(x, 0.0);

    double at_eps = -1e-5;
    EXPECT_EQ(RELS_TO_CHAR(at_eps, 1e-5), " 0.00000");  // EPS itself is cut
    EXPECT_EQ(at_eps, 0.0);

    const double kept = 1e-9;
    EXPECT_EQ(RELL_TO_CHAR(kept, 1e-8), " 0.0000000");
    EXPECT_EQ(kept, 1e-9);

    double above = 5e-8;
    EXPECT_EQ(RELL_TO_CHAR(above, 1e-8), "0.5000E-07");
    EXPECT_EQ(above, 5e-8);

    double r = 1e-4;
    EXPECT_EQ(REL_CUT(r, 1e-4), 0.0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(REL_CUT(2e-4, 1e-4), 2e-4);
    EXPECT_EQ(CMP_CUT({1e-6, -2.0}, 1e-5), std::complex<double>(0.0, -2.0));
}

TEST(ComplexTexts, PartsSignsAndWidths) {
    struct Case {
        std::string (*fn)(std::complex<double>, double);
        std::complex<double> z;
        const char* expected;
    };
    const Case cases[] = {
        {CMPL_TO_CHAR, {1.5, -2.25}, "( 1.5000000,-2.2500000)"},
        {CMPL_TO_CHAR, {-1e-9, 3.0}, "( 0.0000000, 3.0000000)"},  // cut part loses its sign
        {CMPI_TO_CHAR, {1.0, 0.0}, "( 1.0000000+i0.0000000)"},
        {CMPI_TO_CHAR, {-1.0, -2.0}, "(-1.0000000-i2.0000000)"},
        {CMPI_TO_CHAR, {0.0, -1e-9}, "( 0.0000000+i0.0000000)"},
        // the exponent form's zero digit makes room for the part's sign
        {CMPL_TO_CHAR, {-1.5e8, 1.5e8}, "(-.1500E+09, .1500E+09)"},
        {CMPS_TO_CHAR, {0.5, -12.5}, "( 0.50000,-12.5000)"},
        {CMPS_TO_CHAR, {1e6, 0.0}, "( .10E+07, 0.00000)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fn(c.z, 1e-8), c.expected) << c.z;
    }
}

TEST(IntToChar, DigitsSignAndLength) {
    struct Case {
        int i;
        const char* written;
    };
    const Case cases[] = {{0, "0"}, {-7, "-7"}, {99, "99"}, {99999999, "99999999"}, {-99999999, "-99999999"}};
    for (const Case& c : cases) {
        std::string text(12, 'x');
        int len = -1;
        INT_TO_CHAR(c.i, text, 10, len);
        const std::string written(c.written);
        EXPECT_EQ(len, static_cast<int>(written.size())) << c.i;
        // TEXT(1:N) is blanked first; characters after N stay as they were
        EXPECT_EQ(text, written + std::string(10 - written.size(), ' ') + "xx") << c.i;
    }
}

TEST(IntToChar, TooBigStops) {
    for (int i : {100000000, -100000000, INT_MIN, INT_MAX}) {
        std::string text(10, ' ');
        int len = 0;
        try {
            INT_TO_CHAR(i, text, 10, len);
            ADD_FAILURE() << "no stop for " << i;
        } catch (const KernelStop& stop) {
            EXPECT_EQ(stop.message(), "<INT_TO_CHAR>: INT VALUE IS TOO BIG>");
        }
    }
}

class StopOutput : public ::testing::Test {
protected:
    void SetUp() override { set_kernel_output(captured); }
    void TearDown() override { set_kernel_output(std::cout); }
    std::ostringstream captured;
};

TEST_F(StopOutput, RelToCharChecksTheLength) {
    std::string text(14, 'x');
    int len = 0;
    double x = -12.5;
    REL_TO_CHAR(x, text, 12, len);
    EXPECT_EQ(text, "-12.5000    xx");
    EXPECT_EQ(len, 8);

    double small = 5e-5;  // at most 1e-4: written as zero and set to zero
    std::string exact(8, 'x');
    REL_TO_CHAR(small, exact, 8, len);
    EXPECT_EQ(exact, " 0.00000");
    EXPECT_EQ(small, 0.0);
    EXPECT_TRUE(captured.str().empty());

    std::string too_short(7, ' ');
    try {
        REL_TO_CHAR(1.0, too_short, 7, len);
        ADD_FAILURE() << "no stop";
    } catch (const KernelStop& stop) {
        EXPECT_EQ(stop.message(), "");
    }
    EXPECT_EQ(captured.str(),
              "Terminated in <REL_TO_CHAR>:\n"
              "Character lenght 7 passed to this subroutine\n"
              "is too small. Minimum allowed value is 8\n");
}

TEST_F(StopOutput, CmpToCharChecksTheLength) {
    std::string text;
    int len = 0;
    CMP_TO_CHAR({1.0, -1e-6}, text, 19, len);  // parts at or below 1e-5 print as zero
    EXPECT_EQ(text, "( 1.00000, 0.00000)");
    EXPECT_EQ(len, 19);

    EXPECT_THROW(CMP_TO_CHAR({1.0, 1.0}, text, 18, len), KernelStop);
    EXPECT_EQ(captured.str(),
              "Terminated in <CMP_TO_CHAR>:\n"
              "Character lenght 18 passed to this subroutine\n"
              "is too small. Minimum allowed value is 19\n");
}

}  // namespace
