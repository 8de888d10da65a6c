// The expression interface: UseCalc over the calculator, and the whole-word
// search and replacement of names.  Expected values are exact arithmetic.
#include "lorvex/expression.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lorvex::CheckFunctionInExpression;
using lorvex::CheckVariableInExpression;
using lorvex::UseCalc;

// The results start at 9.0, so the two expected zeros show that UseCalc wrote them and did not
// leave the slots alone.
TEST(UseCalc, EvaluatesAVectorOfShortExpressions)
{
    // "1,0,0" is shorter than the calculator's 30 characters
    std::vector<double> results(3, 9.0);
    // Error and message start with values a successful call must overwrite: -1 becomes 0 and the
    // stale text is cleared.
    int error = -1;
    std::string message = "stale";
    UseCalc("1,0,0", results, {}, {}, error, message);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(results, (std::vector<double>{1.0, 0.0, 0.0}));
}

TEST(UseCalc, ReportsTheCalculatorsMessageWithoutTrailingBlanks)
{
    // The results field also pins which slots a failed call has written; 9.0 marks a slot left
    // untouched.
    struct Case {
        const char* expression;
        std::size_t count;
        int error;
        const char* message;
        std::vector<double> results;
    };
    // Values found before the failure are kept: "2, 1/0" stores 2 and leaves the second slot at
    // 9.0. A wrong comma count leaves both slots as they were.
    const Case cases[] = {
        {"1,0,0", 2, 1, "# of commas mismatch.", {9.0, 9.0}},
        {"2, 1/0", 2, 3, "Division to zero.", {2.0, 9.0}},
        {"2*", 1, 5, "Error in multiplication 2.", {9.0}},
        {"angle+1", 1, 1, "Syntax Error.", {9.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> results(c.count, 9.0);
        int error = 0;
        std::string message;
        UseCalc(c.expression, results, {}, {}, error, message);
        EXPECT_EQ(error, c.error) << c.expression;
        EXPECT_EQ(message, c.message) << c.expression;
        EXPECT_EQ(results, c.results) << c.expression;
    }
}

TEST(UseCalc, VariablesByNameAndTheCallersTextUnchanged)
{
    const std::string expression = "A*cos(phi) , a*sin(phi)+Z0 ! axis";
    // Names match without regard to case here: "a" serves both A and a, and "z0" serves Z0. The
    // 40-character name occurs nowhere in the expression and must not disturb the others.
    const std::vector<std::string> names{"a", "phi", "z0", std::string(40, 'q')};
    const std::vector<double> values{2.0, 0.0, -1.0, 5.0};
    std::vector<double> results(2, 0.0);
    int error = -1;
    std::string message;
    UseCalc(expression, results, names, values, error, message);
    EXPECT_EQ(error, 0) << message;
    // With phi = 0 the values are 2*cos(0) = 2 and 2*sin(0) - 1 = -1; the text from "!" on adds
    // nothing.
    EXPECT_EQ(results, (std::vector<double>{2.0, -1.0}));
    EXPECT_EQ(expression, "A*cos(phi) , a*sin(phi)+Z0 ! axis");

    // variable "t" must not rewrite the function tan or the variable t1
    const std::vector<std::string> tnames{"t", "t1"};
    // With t = 0 and t1 = 3 the sum is tan(0) + 3*3 = 9.
    const std::vector<double> tvalues{0.0, 3.0};
    std::vector<double> one(1, 0.0);
    UseCalc("tan(t)+t1*t1", one, tnames, tvalues, error, message);
    EXPECT_EQ(error, 0) << message;
    EXPECT_EQ(one[0], 9.0);
}

TEST(UseCalc, NamesAndValuesMustPair)
{
    const std::vector<std::string> names{"a", "b"};
    const std::vector<double> values{1.0};
    std::vector<double> results(1, 0.0);
    int error = 0;
    std::string message;
    EXPECT_THROW(UseCalc("a+b", results, names, values, error, message), std::invalid_argument);
}

TEST(CheckVariableInExpression, CountsWholeWordsOnly)
{
    struct Case {
        const char* name;
        const char* expression;
        int count;
    };
    // Unlike the variables of UseCalc, this search respects case, so "A" is not found in "a+a". A
    // digit in front joins the word, so "2a+a" counts 1. A blank alone does not separate words: "a
    // b" counts 0, though "a , a" counts 2.
    const Case cases[] = {
        {"a", "a+b*(a)", 2},   {"a", "ab+a", 1},       {"a", "2a+a", 1},      {"a", "a b", 0},
        {"a", "a , a", 2},     {"t", "tan(t)-t1", 1},  {"A", "a+a", 0},       {"ab", "a", 0},
        {"", "a+b", 0},        {"a", "", 0},           {"x1", " x1 ", 1},     {"a", "b*a", 1},
        {"x", "x^2+2^x", 2},
    };
    for (const Case& c : cases) {
        std::string expression = c.expression;
        // With replace at 0 the value "9" is ignored and the text must come back unchanged.
        EXPECT_EQ(CheckVariableInExpression(c.name, expression, 0, "9"), c.count)
            << c.name << " in " << c.expression;
        EXPECT_EQ(expression, c.expression);
    }
}

TEST(CheckVariableInExpression, ReplacesEachOccurrenceOnce)
{
    struct Case {
        const char* name;
        const char* expression;
        const char* value;
        int count;
        const char* replaced;
    };
    // In "a+a" the first insertion of "(a+1)" ends at 5, where the search resumes, so the inserted
    // a at 1 is skipped and the next match is the original one, now at 6. An empty value deletes
    // the name.
    const Case cases[] = {
        {"a", "a*a+b", "0.5", 2, "0.5*0.5+b"},
        {"t", "tan(t)+t1-t", "2", 2, "tan(2)+t1-2"},
        // a value holding the name is inserted once per original occurrence
        {"a", "a+a", "(a+1)", 2, "(a+1)+(a+1)"},
        {"a", "a-b", "", 1, "-b"},
    };
    for (const Case& c : cases) {
        std::string expression = c.expression;
        EXPECT_EQ(CheckVariableInExpression(c.name, expression, 1, c.value), c.count) << c.expression;
        EXPECT_EQ(expression, c.replaced);
    }
}

TEST(CheckVariableInExpression, ReplacedTextEvaluates)
{
    std::string expression = "a*a+b";
    CheckVariableInExpression("a", expression, 1, "0.5");
    // Works on the text left by the first call, "0.5*0.5+b", giving 0.25 + 1.75 = 2. These values
    // are exact in binary, which allows the comparison with EXPECT_EQ.
    CheckVariableInExpression("b", expression, 1, "1.75");
    std::vector<double> result(1, 0.0);
    int error = -1;
    std::string message;
    UseCalc(expression, result, {}, {}, error, message);
    EXPECT_EQ(error, 0) << message;
    EXPECT_EQ(result[0], 2.0);
}

TEST(CheckFunctionInExpression, PositionsOfNameAndParentheses)
{
    std::array<int, 3> starts{-1, -1, -1}, ends{-1, -1, -1}, opens{-1, -1, -1}, closes{-1, -1, -1};

    EXPECT_EQ(CheckFunctionInExpression("col", "col(Density)*2", 0, starts, ends, opens, closes), 1);
    EXPECT_EQ(starts[0], -1);  // counting only

    EXPECT_EQ(CheckFunctionInExpression("col", "col(Density)*2", 1, starts, ends, opens, closes), 1);
    // Positions are zero-based and the end is inclusive: the name fills 0 to 2, the brackets stand
    // at 3 and 11.
    EXPECT_EQ((std::array{starts[0], ends[0], opens[0], closes[0]}), (std::array{0, 2, 3, 11}));

    EXPECT_EQ(CheckFunctionInExpression("col", "col(a)+col(b)", 1, starts, ends, opens, closes), 2);
    // Entry k belongs to the k-th match from the left, so index 1 holds the second call.
    EXPECT_EQ((std::array{starts[1], ends[1], opens[1], closes[1]}), (std::array{7, 9, 10, 12}));

    // nested brackets: the closing one is the partner of the first "("
    EXPECT_EQ(CheckFunctionInExpression("arg1", "2*arg1 ((x)+(y))-collar(z)", 1, starts, ends, opens, closes),
              1);
    // Depth runs 1, 2, 1, 2, 1, 0 over the brackets at 7, 8, 10, 12, 14 and 15, so the partner is
    // at 15. The blank before the first bracket is passed over.
    EXPECT_EQ((std::array{starts[0], ends[0], opens[0], closes[0]}), (std::array{2, 5, 7, 15}));
}

TEST(CheckFunctionInExpression, EntriesTheScanDoesNotReachKeepTheirValues)
{
    // Different fill values for opens and closes let a mix-up of the two arrays show.
    std::array<int, 2> starts{-1, -1}, ends{-1, -1}, opens{-7, -7}, closes{-8, -8};
    // A name without brackets still counts as a match and gets its start and end.
    EXPECT_EQ(CheckFunctionInExpression("col", "2*col", 1, starts, ends, opens, closes), 1);
    EXPECT_EQ((std::array{starts[0], ends[0], opens[0], closes[0]}), (std::array{2, 4, -7, -8}));

    EXPECT_EQ(CheckFunctionInExpression("col", "col((a)", 1, starts, ends, opens, closes), 1);
    EXPECT_EQ(opens[0], 3);
    EXPECT_EQ(closes[0], -8);  // never back to depth 0
}

TEST(CheckFunctionInExpression, ShortArraysAreNotOverrun)
{
    // three calls but room for one: the count is still three, only entry 0 is written
    std::array<int, 1> starts{-1}, ends{-1}, opens{-1}, closes{-1};
    EXPECT_EQ(CheckFunctionInExpression("col", "col(a)+col(b)+col(c)", 1, starts, ends, opens, closes), 3);
    EXPECT_EQ((std::array{starts[0], ends[0], opens[0], closes[0]}), (std::array{0, 2, 3, 5}));
    // Empty spans are accepted even with fill set: no index fits, so nothing is stored and the
    // count is still returned.
    EXPECT_EQ(CheckFunctionInExpression("col", "col(a)", 1, {}, {}, {}, {}), 1);
}

}  // namespace
