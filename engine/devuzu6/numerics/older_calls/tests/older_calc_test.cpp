// The older CALC: the shared calculator's values bit for bit, and the older
// texts of its two differing stops.

#include "older_calls/older_calc.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <vector>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;

TEST(OlderCalc, ValuesAreTheSharedCalculatorsBitForBit) {
    const struct {
        const char* text;
        std::size_t n;
    } cases[] = {{"2*pi/3", 1}, {"1,1,0", 3}, {"sqrt(2)/2,-0.5,3**2", 3}, {"0.5 ! half", 1}, {"-1.5d0*2e3", 1}};
    for (const auto& c : cases) {
        std::vector<double> older(c.n), newer(c.n);
        CALC(c.text, older);
        zivazo::CALC(c.text, newer);
        EXPECT_EQ(older, newer) << c.text;
    }
    std::vector<double> v(1);
    CALC("2*pi/3", v);
    EXPECT_NEAR(v[0], 2.0943951023931953, 1e-15);
}

TEST(OlderCalc, OlderStopTexts) {
    std::vector<double> v(3);
    auto o = run_until_stop([&] { CALC("1,2", v); });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.message, "<CALC>:: # of \",\" mismatch in the   expression translated");
    o = run_until_stop([&] { CALC("(1,2,3", v); });
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.printed.ends_with("<CALC>:: Paranthesises mismatch\n")) << o.printed;
    EXPECT_EQ(o.message, " ");
    o = run_until_stop([&] { CALC("1,,2", v); });
    EXPECT_EQ(o.message, "<CALC>:: Wrong syntax in STRING");
    // The newer engine's texts stay as they were.
    o = run_until_stop([&] { zivazo::CALC("1,2", v); });
    EXPECT_EQ(o.message, "<CALC>:: # of \",\" mismatch in the expression");
}

}  // namespace
}  // namespace devuzu6
