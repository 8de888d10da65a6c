/*
 * Exercises the rewriting of expressions, in which variable names and special function calls give
 * way to number texts that the calculator can read. Two in-memory containers supply the names,
 * values and function results, and the second also logs every evaluation. Variables are replaced
 * in a single call. Functions take two passes over the same tables: the first fills in title,
 * index and argument count for the functions called, the second evaluates the calls through these
 * tables and rewrites the expression in place.
 */
#include "glemmar/translate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "lorvex/expression.h"

namespace {

using namespace glemmar;

class FakeVariables : public CVarContainer {
public:
    std::vector<std::pair<std::string, std::string>> variables;  // name, value text

    void GetVariablesInfo(int* count) override { *count = static_cast<int>(variables.size()); }
    int GetVariablesData(std::string* names, std::string* values, std::string* froms, std::string* tos,
                         std::string* comments) override {
        // Writes one entry per variable without a bound, so each of the five arrays needs at least
        // the number of entries that GetVariablesInfo reports.
        for (std::size_t i = 0; i < variables.size(); ++i) {
            names[i] = variables[i].first;
            values[i] = variables[i].second;
            froms[i] = tos[i] = comments[i] = "";
        }
        return 1;
    }
};

// Functions: "Twice" (1 argument), "Sum" (2), "Any" (any number: sum of
// all), "Fail" (always fails), "Col" (clashes with a reserved name),
// "Nan" (no finite value).  Every evaluation is logged as "index:count".
class FakeFunctions : public CFunContainer {
public:
    // A function's position here is its index everywhere: in counts, in the tables Prepare fills
    // and in the switch of EvaluateSpecialFunction. A test that replaces titles must replace
    // counts with a list at least as long.
    std::vector<std::string> titles{"Twice", "Sum", "Any", "Fail", "Col", "Nan"};
    std::vector<std::string> counts{"1", "2", "n", "1", "1", "0"};
    std::vector<std::string> calls;

    void GetZorbelsInfo(int* count) override { *count = static_cast<int>(titles.size()); }
    int GetZorbelsData(std::string* t, std::string* c, std::string* e, std::string* m) override {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            t[i] = titles[i];
            c[i] = counts[i];
            e[i] = "Zorbels.dll(Head)";
            m[i] = "";
        }
        return 1;
    }
    int EvaluateSpecialFunction(int index, const double* args, int count, double* result,
                                std::string& error) override {
        // Logged before the outcome is known, so a failing evaluation appears in the log too.
        calls.push_back(std::to_string(index) + ":" + std::to_string(count));
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += args[i];
        switch (index) {
        case 0: *result = 2 * args[0]; return 1;
        case 1:
        case 2:
        case 4: *result = sum; return 1;
        case 3: error = "Argument out of range."; return 0;
        // Reports success with a value that is not finite, so the translator has to notice this
        // from the result itself.
        default: *result = std::nan(""); return 1;
        }
    }
};

double Evaluate(const std::string& expression) {
    double value = 0;
    int error = 0;
    std::string message;
    // The one result goes straight into value through a span of length 1. An error fails the test
    // but does not stop it.
    lorvex::UseCalc(expression, std::span<double>(&value, 1), {}, {}, error, message);
    EXPECT_EQ(error, 0) << expression << ": " << message;
    return value;
}

TEST(FormatExpressionValue, CalculatorReadsBackEveryValue) {
    // The translated text goes through the calculator: each value must
    // come back as the same double.
    const double values[] = {0.0, 1.0, 0.1, -2.5, 1e-5, 1.5e300, -1e-300, std::numbers::pi, 123456789.125, 1e20};
    for (double value : values) {
        const std::string text = FormatExpressionValue(value);
        // The leading "1*" puts the value behind an operator, where a negative number needs its
        // parentheses: -2.5 is read as "1*(-2.5)". The comparison is exact, so a single lost digit
        // fails.
        EXPECT_EQ(Evaluate("1*" + text), value) << text;
    }
    EXPECT_EQ(FormatExpressionValue(-2.5), "(-2.5)");
}

TEST(TranslateVariables, ReplacesWholeWordsByTheirValues) {
    FakeVariables variables;
    // The values cover a negative number, a D exponent (1.5D2 becomes 150) and surrounding blanks
    // (" 4 " becomes 4). "bad" is not numeric, but no case below uses it.
    variables.variables = {{"Pi", "3.141592653589793"}, {"a", "-2"}, {"ab", "1.5D2"}, {"x1", " 4 "}, {"bad", "x+1"}};
    CTranslate translate(&variables, nullptr);
    struct Case {
        std::string expression;
        std::string translated;
    };
    const Case cases[] = {
        {"2*pi", "2*3.141592653589793"},
        {"a+ab*x1", "(-2)+150*4"},
        {"pie+api", "pie+api"},         // not whole words
        {"sin(a)^2", "sin((-2))^2"},
        {"a(1)+ab", "a(1)+150"},        // a name before "(" is a call, not the variable
        {"", ""},
        {"2*PI+A", "2*3.141592653589793+(-2)"},  // letter case does not matter
    };
    for (const Case& c : cases) {
        std::string expression = c.expression;
        std::string message;
        EXPECT_NE(translate.TranslateVariables(expression, message), 0) << c.expression << ": " << message;
        EXPECT_EQ(expression, c.translated);
    }
    std::string expression = "2*pi*a";
    std::string message;
    ASSERT_NE(translate.TranslateVariables(expression, message), 0);
    EXPECT_DOUBLE_EQ(Evaluate(expression), -4 * std::numbers::pi);
}

TEST(TranslateVariables, NonNumericValueFailsOnlyWhenUsed) {
    FakeVariables variables;
    variables.variables = {{"good", "1"}, {"Bad", "x+1"}, {"empty", ""}};
    CTranslate translate(&variables, nullptr);
    std::string message;
    std::string unused = "good+2";
    EXPECT_NE(translate.TranslateVariables(unused, message), 0);
    for (const char* text : {"bad*2", "empty+1"}) {
        std::string expression = text;
        // Emptied so that the search below cannot match the text left by the previous round.
        message.clear();
        EXPECT_EQ(translate.TranslateVariables(expression, message), 0) << text;
        EXPECT_NE(message.find("has no numeric value"), std::string::npos) << message;
    }
    // The message is that of the last round: an empty value counts as not numeric rather than as
    // 0.
    EXPECT_EQ(message, "Variable empty has no numeric value.");

    // Without a variable container the translation succeeds and leaves the expression alone.
    CTranslate without(nullptr, nullptr);
    std::string expression = "pi*2";
    EXPECT_NE(without.TranslateVariables(expression, message), 0);
    EXPECT_EQ(expression, "pi*2");
}

struct Zorbels : ::testing::Test {
    FakeFunctions functions;
    CTranslate translate{nullptr, &functions};
    const std::string reserved[6] = {"col", "arg1", "arg2", "arg3", "irow", "idat"};
    std::vector<std::string> titles = std::vector<std::string>(6);
    // -9 is neither an index nor a count these functions have, so an entry that was never filled
    // in cannot pass for a result.
    std::vector<int> indices = std::vector<int>(6, -9);
    std::vector<int> counts = std::vector<int>(6, -9);
    int count = 6;
    std::string message;

    int Prepare(const std::string& expression) {
        // count goes in as the capacity of the tables and comes back as the number of entries
        // used. A call that found 3 functions leaves 3, which would be too small a capacity for a
        // later expression with more.
        count = 6;
        return translate.TranslateZorbels(expression, reserved, 6, titles.data(), indices.data(), counts.data(), count,
                                          message);
    }
    int Substitute(std::string& expression) {
        return translate.TranslateZorbels(expression, titles.data(), indices.data(), counts.data(), count, message);
    }
};

TEST_F(Zorbels, PreparesTablesOfTheCalledFunctions) {
    ASSERT_NE(Prepare("twice(sum(col(x),1))+any+nan(  )"), 0) << message;
    // "col" is reserved, "any" is not called, "fail" does not occur.
    ASSERT_EQ(count, 3);
    EXPECT_EQ((std::vector<std::string>(titles.begin(), titles.begin() + 3)),
              (std::vector<std::string>{"twice", "sum", "nan"}));
    EXPECT_EQ((std::vector<int>(indices.begin(), indices.begin() + 3)), (std::vector<int>{0, 1, 5}));
    EXPECT_EQ((std::vector<int>(counts.begin(), counts.begin() + 3)), (std::vector<int>{1, 2, 0}));
}

TEST_F(Zorbels, LaterFunctionOfTheSameTitleWins) {
    // The titles differ only in case and so compete for one entry; index 1 with its 2 arguments is
    // kept.
    functions.titles = {"Twice", "twice"};
    functions.counts = {"1", "2"};
    ASSERT_NE(Prepare("twice(1,2)"), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(counts[0], 2);
}

TEST_F(Zorbels, TooSmallTablesAreRefused) {
    // Calls the translator directly because Prepare would set the capacity back to 6. Two
    // functions do not fit one entry, and the count comes back as 0 instead of describing a
    // partial table.
    count = 1;
    EXPECT_EQ(translate.TranslateZorbels("twice(1)+sum(1,2)", reserved, 6, titles.data(), indices.data(),
                                         counts.data(), count, message),
              0);
    EXPECT_EQ(count, 0);
}

TEST_F(Zorbels, CallsAreReplacedInnermostFirst) {
    struct Case {
        std::string expression;
        std::string translated;
        std::vector<std::string> calls;
    };
    // In the first case sum(1,2) gives 3, logged as "1:2", then twice(3) gives 6, logged as "0:1".
    // Arguments may be expressions themselves, as 2*2 is, while operators outside a call stay for
    // the calculator. Of two calls side by side the right one runs first, as "2:0" before "2:4"
    // shows.
    const Case cases[] = {
        {"twice(sum(1,2))", "6", {"1:2", "0:1"}},
        {"sum(twice(1),twice(2*2))*2", "10*2", {"0:1", "0:1", "1:2"}},
        {"twice(-3)+1", "(-6)+1", {"0:1"}},
        {"any(1,2,3,4)+any()", "10+0", {"2:0", "2:4"}},
        {"twice((1+2)*(3))", "18", {"0:1"}},
        {"1+2", "1+2", {}},
    };
    for (const Case& c : cases) {
        // The log would otherwise still hold the calls of the earlier cases.
        functions.calls.clear();
        ASSERT_NE(Prepare(c.expression), 0) << message;
        std::string expression = c.expression;
        EXPECT_NE(Substitute(expression), 0) << c.expression << ": " << message;
        EXPECT_EQ(expression, c.translated);
        EXPECT_EQ(functions.calls, c.calls) << c.expression;
    }
}

TEST_F(Zorbels, FailuresNameTheirCause) {
    struct Case {
        std::string expression;
        std::string message;
    };
    const Case cases[] = {
        {"sum(1)", "Special function sum needs 2 argument(s); 1 given."},
        {"fail(1)", "Argument out of range."},
        {"twice(1+)", "Argument 1 of twice was not evaluated: "},
        {"twice(1", "Missing \")\" in the call of twice."},
        {"nan()", "Special function nan gave no finite value."},
    };
    for (const Case& c : cases) {
        // The first pass accepts even an unclosed call or a wrong number of arguments; these
        // errors come up only in the substitution.
        ASSERT_NE(Prepare(c.expression), 0) << c.expression;
        std::string expression = c.expression;
        message.clear();
        EXPECT_EQ(Substitute(expression), 0) << c.expression;
        // Only the beginning is compared, since further text may follow, such as the reason after
        // "was not evaluated: ".
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
}

}  // namespace
