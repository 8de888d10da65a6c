/*
 * Feeds short texts to CALC and LIB_CALC and checks the values or, for a fault, both the stop
 * message and the lines printed ahead of it. The local run_until_stop wraps the engine's helper
 * and adds the check that a stop is a fatal one. No test opens an input file scope, so the
 * messages either leave the file out or call it "input FILE".
 */
#include "calc/engine_calc.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every CALC failure is a fatal stop.
template <class Work>
engine::testing::Stopped run_until_stop(Work&& work) {
    auto result = engine::testing::run_until_stop(std::forward<Work>(work));
    // Work that runs through without a stop passes this wrapper, so the callers have to check
    // stopped or the message themselves.
    if (result.stopped) {
        EXPECT_EQ(result.kind, engine::StopKind::fatal);
    }
    return result;
}

TEST(EngineCalc, CommaListsOfExpressions) {
    // The preset -1 shows that the zeros of the result were really written.
    std::vector<double> r(3, -1.0);
    zivazo::CALC("0,0,1", r);
    EXPECT_EQ(r, (std::vector<double>{0.0, 0.0, 1.0}));

    std::vector<double> two(2);
    zivazo::CALC("1/sqrt(2),0", two);
    EXPECT_NEAR(two[0], 1.0 / std::sqrt(2.0), 1e-15);
    EXPECT_EQ(two[1], 0.0);

    std::vector<double> one(1);
    // Were the comma behind "!" counted, two values would be found where one is asked for and the
    // run would stop.
    zivazo::CALC("1.0 ! comment, with a comma", one);
    EXPECT_EQ(one[0], 1.0);
    // The exponent letter d is read like e: 2.5d-3*1000 is 2.5, and 2**(1+1) adds 4.
    zivazo::CALC("2.5d-3*1000 + 2**(1+1)", one);
    EXPECT_DOUBLE_EQ(one[0], 6.5);
}

// Each fault of the calculator ends the run with the engine's own text.
TEST(EngineCalc, EveryFaultStopsTheRunWithItsMessage) {
    struct Case {
        std::string text;
        std::size_t nres;
        std::string message;
    };
    // A divisor need not be exactly zero to be refused, as 1/1e-15 shows, and 31 digits in a row
    // are too many for one number.
    const Case cases[] = {
        {"1,2", 3, "<CALC>:: # of \",\" mismatch in the expression"},
        {"1,,2", 3, "<CALC>:: Wrong syntax in STRING"},
        {"((1)", 1, "<CALC>:: Paranthesises mismatch"},
        {std::string(31, '1'), 1, "<CALC>:: Too many numbers in the expression"},
        {"**2", 1, "<CALC>:: Syntax error in power"},
        {"sqrt 4", 1, "<CALC>:: Wrong function argument"},
        {"/2", 1, "<CALCEXP>:: Error in division 1"},
        {"2/", 1, "<CALCEXP>:: Error in division 2"},
        {"1/0", 1, "<CALCEXP>:: Division to zero"},
        {"1/1e-15", 1, "<CALCEXP>:: Division to zero"},
        {"*2", 1, "<CALCEXP>:: Error in multiplication 1"},
        {"2*", 1, "<CALCEXP>:: Error in multiplication 2"},
        {"2-", 1, "<CALCEXP>:: Error in subtraction 2"},
        {"2+", 1, "<CALCEXP>:: Error in summation 2"},
        {"2 3", 1, "<CALCEXP>:: Wrong computation"},
    };
    for (const auto& c : cases) {
        std::vector<double> r(c.nres);
        auto s = run_until_stop([&] { zivazo::CALC(c.text, r); });
        EXPECT_TRUE(s.stopped) << c.text;
        EXPECT_EQ(s.message, c.message) << c.text;
        // One line before the stop names the expression (and the file in scope).
        EXPECT_EQ(s.printed.rfind(" The expression \"" + c.text + "\" cannot be evaluated: ", 0), 0u) << c.text << s.printed;
        // Exactly one line is printed, because these faults carry their text in the stop message
        // and do not print it as well.
        EXPECT_EQ(std::count(s.printed.begin(), s.printed.end(), '\n'), 1) << c.text << s.printed;
    }
}

// A value that is not a finite number stops the run naming it, whether it is
// typed as such or made by the expression; a list stops at its first one.
// An infinite step inside a finite result is fine.
TEST(EngineCalc, ValuesThatAreNotFiniteNumbersAreRefused) {
    struct Case {
        std::string text;
        std::size_t nres;
        std::string value;
    };
    // The value column holds the piece that is quoted: for "1, nan, 0" the 1 is evaluated first,
    // then the stop names only the second piece, without its blank.
    const Case cases[] = {
        {"nan", 1, "nan"}, {"1, nan, 0", 3, "nan"}, {"sqrt(-1)", 1, "sqrt(-1)"},
        {"1e308*10", 1, "1e308*10"}, {"-inf", 1, "-inf"}, {"log(0)", 1, "log(0)"},
    };
    for (const auto& c : cases) {
        std::vector<double> r(c.nres);
        auto s = run_until_stop([&] { zivazo::CALC(c.text, r); });
        EXPECT_TRUE(s.stopped) << c.text;
        EXPECT_NE(s.printed.find("The value " + c.value + " in input FILE is not a finite number."), std::string::npos)
            << c.text << "\n" << s.printed;
    }
    std::vector<double> one(1);
    // log(0) is minus infinity, one divided by it is zero, and adding 2 leaves the finite 2.
    zivazo::CALC("1/log(0)+2", one);
    EXPECT_EQ(one[0], 2.0);
    const std::vector<std::string> names{"t"};
    const std::vector<double> values{-1.0};
    // A substituted parameter goes through the same test: t = -1 makes this the root of a negative
    // number.
    EXPECT_TRUE(run_until_stop([&] { zivazo::LIB_CALC("sqrt(t)", names, values); }).stopped);
}

TEST(EngineCalc, UnreadableOperandsPrintSyntaxErrorAndStopWithABlankMessage) {
    // ")+sin(1" has as many closing as opening brackets, so a mere count would not find it. "2*-3"
    // fails because CALC, unlike LIB_CALC, does no folding of signs, and would not be folded there
    // either since "*" is no sign.
    for (std::string text : {"2*-3", ")+sin(1", "x+1", "2**"}) {
        std::vector<double> r(1);
        auto s = run_until_stop([&] { zivazo::CALC(text, r); });
        EXPECT_TRUE(s.stopped) << text;
        EXPECT_EQ(s.message, " ") << text;
        EXPECT_EQ(s.printed, " The expression \"" + text + "\" cannot be evaluated: check its numbers, operators and "
                             "brackets.\n<CALC>:: Syntax error\n")
            << text;
    }
}

TEST(EngineLibCalc, ParametersAreSubstitutedAsWholeNames) {
    const std::vector<std::string> t1{"t1"};
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("2*t1", t1, std::vector<double>{-0.5}), -1.0);

    const std::vector<std::string> t{"t"};
    // The pair "+-" folds to "-", which leaves 1 - 1.
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("t+-t", t, std::vector<double>{1.0}), 0.0);
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("t - - t", t, std::vector<double>{1.5}), 3.0);
    // The negative value is bracketed at both places, (-2)-(-2), so no double sign arises.
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("t-t", t, std::vector<double>{-2.0}), 0.0);
    // "t" stands inside "tan" and "t1": neither is rewritten.
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("tan(t)", t, std::vector<double>{0.5}), std::tan(0.5));
    const std::vector<std::string> both{"t", "t1"};
    // "t" is listed ahead of "t1" on purpose of the check: 5*10 + 1 = 51 comes out only if "t"
    // leaves the start of "t1" alone.
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC("t1*10+t", both, std::vector<double>{1.0, 5.0}), 51.0);
    // Names with separate lengths, as fixed-width texts carry them.
    const std::vector<std::string> padded{"ts        ", "tp        "};
    // The lengths cut each name to its two letters; with the padding kept, neither would be found
    // in the expression.
    const std::vector<int> lengths{2, 2};
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC(" ts * tp ", padded, lengths, std::vector<double>{-1.0, 3.0}), -3.0);
}

TEST(EngineLibCalc, FiftyCharactersWithoutBlanksAreEvaluatedInFull) {
    std::string text = "1";
    // The leading 1 and 23 more ones make 24 in 47 characters, and "+10" brings 34 in 50. Losing
    // the last character would give 25.
    for (int k = 0; k < 23; ++k) text += "+1";
    text += "+10";  // the 50th character is the final 0
    ASSERT_EQ(text.size(), 50u);
    EXPECT_DOUBLE_EQ(zivazo::LIB_CALC(text, {}, std::vector<double>{}), 34.0);
}

TEST(EngineLibCalc, EmptyExpressionAndCalculatorFaultsStopTheRun) {
    auto s = run_until_stop([] { zivazo::LIB_CALC(std::string(50, ' '), {}, std::vector<double>{}); });
    EXPECT_EQ(s.message, "<LIB_CALC> :: Zero lenght in the expression!");
    const std::vector<std::string> t{"t"};
    // The zero divisor appears only after the substitution, so the calculator has to see the value
    // and not the name.
    s = run_until_stop([&] { zivazo::LIB_CALC("1/t", t, std::vector<double>{0.0}); });
    EXPECT_EQ(s.message, "<CALCEXP>:: Division to zero");
}

}  // namespace
