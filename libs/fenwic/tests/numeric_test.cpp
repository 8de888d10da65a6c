#include "fenwic/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fenwic;

namespace {

TEST(Numeric, NintRoundsHalvesTowardZero) {
    const struct {
        double x;
        int expected;
    } cases[] = {
        {0.5, 0},   {1.5, 1},  {-1.5, -1}, {2.5, 2},    {-2.5, -2}, {1.500001, 2},
        {2.51, 3},  {-0.7, -1}, {-2.7, -3}, {0.49, 0},  {-0.0, 0},  {1e9 + 0.5, 1000000000},
        {std::nan(""), 0}, {1e300, std::numeric_limits<int>::max()}, {-1e300, std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(NINT(c.x), c.expected) << c.x;
}

TEST(Numeric, MaxAndMinKeepTheFirstArgumentOnTiesAndUnorderedValues) {
    EXPECT_EQ(NMAX(3, -4), 3);
    EXPECT_EQ(NMAX(-4, 3), 3);
    EXPECT_EQ(NMIN(3, -4), -4);
    EXPECT_EQ(DMAX(1.0, 2.0), 2.0);
    EXPECT_EQ(DMIN(1.0, 2.0), 1.0);
    const double nan = std::nan("");
    EXPECT_EQ(DMAX(1.0, nan), 1.0);
    EXPECT_TRUE(std::isnan(DMAX(nan, 1.0)));
    EXPECT_EQ(DMIN(1.0, nan), 1.0);
    EXPECT_TRUE(std::isnan(DMIN(nan, 1.0)));
    EXPECT_TRUE(std::signbit(DMAX(-0.0, 0.0)));  // equal values: the first one
}

TEST(Numeric, DigitArraysRepresentAndRebuildNumbers) {
    int digits[5] = {};
    RepresentNumber(-123.45, -2, 2, digits);  // places 10^-2 .. 10^2
    EXPECT_EQ(std::vector<int>(digits, digits + 5), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_NEAR(DigitizeNumber(-2, 2, digits), 123.45, 1e-12);

    RepresentNumber(12345.0, 0, 2, digits);  // too large for the places: top digit saturates
    EXPECT_EQ(digits[2], 9);

    int untouched[1] = {7};
    RepresentNumber(5.0, 1, 0, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(DigitizeNumber(1, 0, untouched), 0.0);
}

TEST(Numeric, RoundNumberRoundsToTheLeadingPlaceOfTheSecondArgument) {
    const struct {
        double a, b, expected;
    } cases[] = {
        {123.456, 25, 120},
        {123.456, 0.01, 123.46000000000001},  // the digit sum's own last bit
        {0.45, 1, 0},                         // no double rounding through 0.5
        {0.95, 1, 1},                         // binary 0.9499999... still rounds up
        {0.945, 1, 1},
        {2.5, 1, 3},
        {-7.77, 0.5, -7.8},
        {0.049, 0.1, 0},
        {0.05, 0.1, 0.1},
        {1234.5, 100, 1200},
        {0.1, 0, 0.1},
        {4e-16, 0, 0},
        {-9.96, 0.1, -10},  // a carry through nines reaches a new place
    };
    for (const auto& c : cases) EXPECT_EQ(RoundNumber(c.a, c.b), c.expected) << c.a << " to " << c.b;
}

// Half-up rounding of the numbers as written, independent of the binary
// digits; values from tests/reference/round_number.py (exact decimal
// arithmetic).  Compared to 1e-12 relative: the last bits are the digit sum's.
TEST(Numeric, RoundNumberAgreesWithExactDecimalRounding) {
    const struct {
        double a, b, expected;
    } cases[] = {
        {123.456, 25, 120.0},
        {0.45, 1, 0.0},
        {0.95, 1, 1.0},
        {0.945, 1, 1.0},
        {2.5, 1, 3.0},
        {-7.77, 0.5, -7.8},
        {0.049, 0.1, 0.0},
        {0.05, 0.1, 0.1},
        {1234.5, 100, 1200.0},
        {85.4956, 1, 85.0},
        {4.99584, 10, 0.0},
        {497.945, 1000, 0.0},
        {0.0495, 0.1, 0.0},
        {0.35, 0.1, 0.4},
        {1.005, 0.01, 1.01},
        {2.675, 0.01, 2.68},
        {3.14159e-07, 1e-07, 3e-07},
        {-9.96, 0.1, -10.0},
        {999.97, 0.1, 1000.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(RoundNumber(c.a, c.b), c.expected, 1e-12 * std::fabs(c.expected)) << c.a << " to " << c.b;
}

TEST(Numeric, FindOptimalStepChoosesOneDigitStepsAndTicksInsideTheRange) {
    const struct {
        double from, to;
        int count;
        double step, first, last;
    } cases[] = {
        {0, 1, 4, 0.30000000000000004, 0, 1},
        {0, 10, 5, 2, 0, 10},
        {-3.7, 12.2, 5, 3, -1, 12},
        {1, 1, 5, 0, 1, 1},
        {10, 0, 5, -2, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " / " << c.count);
        double step = -99, first = -99, last = -99;
        EXPECT_EQ(FindOptimalStep(c.from, c.to, c.count, &step, &first, &last), 1);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    double step = -99, first = -99, last = -99;
    // A scale of small values: the ticks are the step's multiples, not the
    // data's end taken for a tick because it lies within 1e-10 of one.
    EXPECT_EQ(FindOptimalStep(4.5e-12, 1e-7, 10, &step, &first, &last), 1);
    EXPECT_DOUBLE_EQ(step, 1e-8);
    EXPECT_DOUBLE_EQ(first, 1e-8);
    EXPECT_DOUBLE_EQ(last, 1e-7);
    EXPECT_EQ(FindOptimalStep(0, 1, 0, &step, &first, &last), 0);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 1.0);
}

// Autoscaled ends: outward to multiples of a 1, 2 or 5 step of at most
// `count` intervals, written without rounding noise (0.3, not
// 0.30000000000000004), reversed ranges kept reversed.
TEST(Numeric, RoundScaleOutwardTakesOneTwoFiveSteps) {
    const struct {
        double low, high;
        int count;
        double from, to, step;
    } cases[] = {
        {1e-18, 1e-7, 10, 0, 1e-7, 1e-8},
        {0, 9.7e-5, 10, 0, 1e-4, 1e-5},
        {-9.5, 26, 10, -10, 30, 5},
        {0.07, 0.93, 10, 0, 1, 0.1},
        {0.1, 0.3, 2, 0.1, 0.3, 0.1},
        {-0.61, -0.19, 4, -0.8, 0, 0.2},
        {26, -9.5, 10, 30, -10, -5},
        {101, 199, 10, 100, 200, 10},
        {-3.885, 0.185, 10, -4, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " / " << c.count);
        double from = c.low, to = c.high, step = 0;
        ASSERT_EQ(RoundScaleOutward(&from, &to, c.count, &step), 1);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        EXPECT_DOUBLE_EQ(step, c.step);
        EXPECT_LE(std::fabs((to - from) / step), c.count + 1e-9);
    }
    double from = 2, to = 2, step = -1;
    EXPECT_EQ(RoundScaleOutward(&from, &to, 10, &step), 0);
    EXPECT_EQ(from, 2.0);
    EXPECT_EQ(StepMultiple(3, 0.1), 0.3);
    EXPECT_EQ(StepMultiple(7, 1e-8), 7e-8);
    EXPECT_EQ(StepMultiple(-3, 0.7), -2.1);
    EXPECT_EQ(StepMultiple(3, 0.25), 0.75) << "a step of two digits is multiplied as it is";
    EXPECT_FALSE(std::signbit(StepMultiple(-0.0, 0.2)));
}

// Handed-over ranges keep their ends; the ticks are the multiples of a
// 1-2-5 step inside them, zero among them where the range holds it.
TEST(Numeric, FindRoundStepTicksAtMultiplesOfTheStep) {
    const struct {
        double from, to;
        int count;
        double step, first, last;
    } cases[] = {
        {0, 7, 10, 1, 0, 7},
        {-10, 5, 10, 2, -10, 4},
        {-3.885, 0.185, 10, 0.5, -3.5, 0},
        {0, 6.3, 10, 1, 0, 6},
        {-0.61, 0.61, 10, 0.2, -0.6, 0.6},
        {5, -10, 10, -2, 4, -10},
        // An end within rounding noise of a multiple is that tick, on the axis.
        {1e-18, 1e-7, 10, 1e-8, 1e-18, 1e-7},
        {0.30000000000000004, 1.2, 10, 0.1, 0.30000000000000004, 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " / " << c.count);
        double step = 0, first = 0, last = 0;
        ASSERT_EQ(FindRoundStep(c.from, c.to, c.count, &step, &first, &last), 1);
        EXPECT_DOUBLE_EQ(step, c.step);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    double step = -1, first = -1, last = -1;
    EXPECT_EQ(FindRoundStep(1, 1, 10, &step, &first, &last), 0);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(first, 1.0);
}

TEST(Numeric, FindOptimalTicksCountsTheStepsBetweenFirstAndLast) {
    const struct {
        double from, to, step;
        int count;
        double first, last;
    } cases[] = {
        {0, 10, 3, 3, 0, 10},       // ends are rounded to the step's leading place only
        {0.05, 0.95, 0.1, 8, 0.1, 0.9},
        {2, 2, 1, 1, 2, 2},         // no steps between: count 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " by " << c.step);
        int count = -1;
        double first = -99, last = -99;
        EXPECT_EQ(FindOptimalTicks(c.from, c.to, c.step, &count, &first, &last), 1);
        EXPECT_EQ(count, c.count);
        EXPECT_NEAR(first, c.first, 1e-12);
        EXPECT_NEAR(last, c.last, 1e-12);
    }
}

TEST(Numeric, DividePageIntoRegionsLaysOutColumnsThenRows) {
    CRect regions[4];
    DividePageIntoRegions(CRect{0, 0, 100, 100}, 4, 1, regions);  // square page: 2 x 2
    EXPECT_EQ(regions[0], (CRect{0, 0, 50, 50}));
    EXPECT_EQ(regions[1], (CRect{0, 50, 50, 100}));  // column by column
    EXPECT_EQ(regions[2], (CRect{50, 0, 100, 50}));
    EXPECT_EQ(regions[3], (CRect{50, 50, 100, 100}));

    DividePageIntoRegions(CRect{10, 20, 110, 120}, 3, 1, regions);  // prime count: side by side
    EXPECT_EQ(regions[0], (CRect{10, 20, 43, 120}));                // 33.33 rounds to 33
    EXPECT_EQ(regions[1], (CRect{43, 20, 77, 120}));                // 66.67 rounds to 67
    EXPECT_EQ(regions[2], (CRect{77, 20, 110, 120}));

    DividePageIntoRegions(CRect{0, 0, 200, 100}, 2, 1, regions);  // wide page: 2 columns
    EXPECT_EQ(regions[1], (CRect{100, 0, 200, 100}));

    DividePageIntoRegions(CRect{0, 0, 100, 400}, 4, 0, regions);  // tall page, mode 0: stacked
    EXPECT_EQ(regions[3], (CRect{0, 300, 100, 400}));
    DividePageIntoRegions(CRect{0, 0, 100, 400}, 4, 1, regions);  // most square: stacked as well
    EXPECT_EQ(regions[1], (CRect{0, 100, 100, 200}));

    const CRect untouched{1, 2, 3, 4};
    regions[0] = untouched;
    DividePageIntoRegions(CRect{0, 0, 100, 100}, 0, 1, regions);
    EXPECT_EQ(regions[0], untouched);
}

TEST(Numeric, MovePointAccordingToTrackerKeepsTheRelativePosition) {
    EXPECT_EQ(MovePointAccordingToTracker(CPoint{50, 50}, CRect{0, 0, 100, 100}, CRect{100, 100, 300, 200}),
              (CPoint{200, 150}));
    EXPECT_EQ(MovePointAccordingToTracker(CPoint{0, 100}, CRect{0, 0, 100, 100}, CRect{100, 100, 300, 200}),
              (CPoint{100, 200}));
    EXPECT_EQ(MovePointAccordingToTracker(CPoint{7, 25}, CRect{5, 0, 5, 100}, CRect{100, 100, 300, 200}),
              (CPoint{100, 125}));  // zero width: x goes to to.left
}

}  // namespace
