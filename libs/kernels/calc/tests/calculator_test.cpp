// The calculator: grammar and precedence, every error path, comma lists,
// variables, and the engine's stricter reading of empty power operands.
//
// Expected values are exact arithmetic unless marked; the function values come
// from tests/reference/calc_functions.py (mpmath, 40 digits).
#include "kernels/calculator.h"
#include "kernels/charconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kernels::CALC;
using kernels::CalcFault;
using kernels::CalcOptions;
using kernels::CalcStatus;

// A text as the library's caller hands it over: at least 30 characters.
std::string padded(std::string text)
{
    // CALC stops on texts below its minimum length, so short expressions are filled up with
    // blanks, which do not matter to the grammar. A text that is already long enough passes
    // unchanged.
    if (text.size() < kernels::CALC_MIN_MEMLEN) text.resize(kernels::CALC_MIN_MEMLEN, ' ');
    return text;
}

// Runs one expression through CALC with a single result, so an expression with a comma in it would
// end in the comma count fault. The padded text is a local copy because CALC takes it by reference
// and blanks a comment in it.
CalcStatus calc_one(const std::string& expression, double& result,
                    const std::vector<std::string>& names = {}, const std::vector<double>& values = {},
                    const CalcOptions& options = {})
{
    std::string text = padded(expression);
    return CALC(text, std::span<double>(&result, 1), names, values, options);
}

struct ValueCase {
    const char* expression;
    double expected;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) { return out << '"' << c.expression << '"'; }

class CalcValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CalcValues, EvaluatesExactly)
{
    const ValueCase& c = GetParam();
    // No case expects this value, so a call that reports success without writing a result is
    // caught by the comparison below.
    double result = -12345.0;
    const CalcStatus status = calc_one(c.expression, result);
    ASSERT_TRUE(status.ok()) << c.expression << ": " << status.message;
    EXPECT_EQ(status.code, 0);
    // The message has a fixed width of 60 characters and is all blanks, not empty, on success.
    EXPECT_EQ(status.message, std::string(60, ' '));
    // The comparison is exact on purpose. Every operator pass writes its value back into a slot as
    // text, so a single digit lost on the way would show in cases such as 0.1+0.2.
    EXPECT_EQ(result, c.expected) << c.expression;
}

// Each operator has a pass of its own, and that gives the less obvious values. In 2*3/4 the
// division runs first, 3/4 = 0.75, then 2*0.75 = 1.5. In 1+2-3 the subtraction runs first, 2-3 =
// -1, then 1+(-1) = 0. In -2*3 the product 6 is formed before the leading sign turns it into 0-6.
// The divisor 2e-14 lies just above the division guard, while 1e-14 is refused among the fault
// cases.
INSTANTIATE_TEST_SUITE_P(
    Grammar, CalcValues,
    ::testing::Values(
        // precedence: powers, then /, then *, then -, then +
        ValueCase{"2+3*4", 14}, ValueCase{"2*3+4", 10}, ValueCase{"10-4-3", 3}, ValueCase{"2-3+4", 3},
        ValueCase{"1+2-3", 0}, ValueCase{"8/2/2", 2}, ValueCase{"2*3/4", 1.5}, ValueCase{"12/4*3", 9},
        ValueCase{"7-2*3", 1},
        // unary signs: only at the start of a range
        ValueCase{"-3+5", 2}, ValueCase{"+5", 5}, ValueCase{"-2*3", -6}, ValueCase{"2*(-3)", -6},
        ValueCase{"-(2+3)", -5},
        // powers bind before the unary minus; ^ and ** are the same operator
        ValueCase{"2^3", 8}, ValueCase{"2**3", 8}, ValueCase{"-2**2", -4}, ValueCase{"(2+3)**2", 25},
        ValueCase{"2**(1+1)", 4}, ValueCase{"2**(-1)", 0.5}, ValueCase{"3*2^2", 12}, ValueCase{"(2**3)**2", 64},
        // a power inside the exponent's brackets is a power, not a product
        ValueCase{"2**(3**2)", 512}, ValueCase{"2^(1+(1+2)^2)", 1024},
        // brackets
        ValueCase{"((1+2)*3+4)*5", 65}, ValueCase{"(((7)))", 7}, ValueCase{"1/(2*4)", 0.125},
        // number forms: exponent letters e and d, the sign of an exponent, case
        ValueCase{"2.5e-3*1000", 2.5}, ValueCase{"2.5D-3*1000", 2.5}, ValueCase{"1.e+2", 100},
        ValueCase{".5+.25", 0.75}, ValueCase{"1E2-1d1", 90}, ValueCase{"1/2e-14", 5e13},
        // blanks do not matter between tokens; a comment ends the text
        ValueCase{"  1 +   2 ", 3}, ValueCase{"1+2 ! three", 3}, ValueCase{"1+2!", 3},
        // constants and functions whose values are exact
        ValueCase{"pi", 3.141592653589793}, ValueCase{"PI*2", 6.283185307179586}, ValueCase{"sin(pi/2)", 1},
        ValueCase{"SQRT(16)", 4}, ValueCase{"exp(0)+log(1)", 1}, ValueCase{"cos(0)*sqrt(9)", 3}, ValueCase{"2*sqrt(4)+1", 5}, ValueCase{"sqrt((1+2)*3)", 3},
        // intermediate values pass through text without losing a bit
        ValueCase{"0.1+0.2", 0.30000000000000004}, ValueCase{"1/3*3", 1.0},
        ValueCase{"1/3+1/3+1/3", 1.0}));

struct FunctionCase {
    const char* expression;
    double reference;  // tests/reference/calc_functions.py
};

std::ostream& operator<<(std::ostream& out, const FunctionCase& c) { return out << '"' << c.expression << '"'; }

class CalcFunctions : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(CalcFunctions, MatchReferenceValues)
{
    const FunctionCase& c = GetParam();
    double result = 0.0;
    const CalcStatus status = calc_one(c.expression, result);
    ASSERT_TRUE(status.ok()) << c.expression << ": " << status.message;
    // Allows the few units in the last place by which math libraries may differ, unlike the exact
    // comparison used for plain arithmetic.
    EXPECT_DOUBLE_EQ(result, c.reference) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(
    Reference, CalcFunctions,
    ::testing::Values(FunctionCase{"cos(1)", 0.54030230586813972}, FunctionCase{"sin(0.5)", 0.479425538604203},
                      FunctionCase{"tan(1)", 1.5574077246549022}, FunctionCase{"exp(1)", 2.7182818284590452},
                      FunctionCase{"log(10)", 2.3025850929940457}, FunctionCase{"sqrt(2)", 1.414213562373095},
                      FunctionCase{"cbrt(2)", 1.2599210498948732}, FunctionCase{"2^0.5", 1.414213562373095},
                      FunctionCase{"cos(pi/3)", 0.5},
                      FunctionCase{"cbrt(27)", 3.0}, FunctionCase{"exp(-1)*2", 0.73575888234288464}));

// Infinity and NaN are ordinary values here: they are written to a slot and read back like other
// numbers. In 1/log(0)+2 the divisor is minus infinity, whose magnitude passes the division guard,
// so the quotient is a zero and the sum is 2. NaN needs isnan because it does not compare equal to
// itself.
TEST(CalcFunctions, NoDomainCheckValuesPassOn)
{
    double result = 0.0;
    ASSERT_TRUE(calc_one("log(0)", result).ok());
    EXPECT_EQ(result, -std::numeric_limits<double>::infinity());
    ASSERT_TRUE(calc_one("1/log(0)+2", result).ok());
    EXPECT_EQ(result, 2.0);
    ASSERT_TRUE(calc_one("sqrt(-1)", result).ok());
    EXPECT_TRUE(std::isnan(result));
    ASSERT_TRUE(calc_one("1e308*10", result).ok());
    EXPECT_EQ(result, std::numeric_limits<double>::infinity());
}

// Both the fault and the code are listed because codes are shared: code 3, for example, stands for
// power faults as well as for a division by zero.
struct FaultCase {
    const char* expression;
    CalcFault fault;
    int code;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << '"' << c.expression << '"'; }

class CalcFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CalcFaults, ReportCodeAndMessageAndKeepTheResult)
{
    const FaultCase& c = GetParam();
    double result = -12345.0;
    const CalcStatus status = calc_one(c.expression, result);
    EXPECT_EQ(status.fault, c.fault) << c.expression;
    EXPECT_EQ(status.code, c.code) << c.expression;
    std::string expected_message = c.message;
    expected_message.resize(60, ' ');
    EXPECT_EQ(status.message, expected_message) << c.expression;
    // A failed expression must leave the caller's variable as it was, so the start value has to
    // survive.
    EXPECT_EQ(result, -12345.0) << c.expression;
}

// The fault depends on which pass meets the problem first. In 2*-3 the multiplication runs before
// the subtraction and reads the "-" slot as its right operand, which is not a number. In 2*() the
// empty group is evaluated first and leaves no slot, hence wrong computation. In )1( the bracket
// counts agree, the ")" is dropped, and the slots "1" and "(" remain where one value should. A
// lone "-" lacks a right operand and so reports the subtraction fault.
INSTANTIATE_TEST_SUITE_P(
    ErrorPaths, CalcFaults,
    ::testing::Values(
        FaultCase{"((1)", CalcFault::parenthesis_count, 1, "Paranthesises mismatch."},
        FaultCase{"1234567890123456789012345678901", CalcFault::number_too_long, 1,
                  "Too many numbers in the expression."},
        // a name that is no variable, a stray letter, a sign after an operator
        FaultCase{"y+1", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"2x", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"asin(1)", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"1e", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"2*-3", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"2**-1", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"1--2", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"sqrt(2*sqrt(4))", CalcFault::not_a_number, 1, "Syntax Error."},
        FaultCase{"**2", CalcFault::power_first, 3, "Syntax error in power definition."},
        FaultCase{"2**", CalcFault::power_without_exponent, 3, "Syntax error in power definition."},
        FaultCase{"2**(3**)", CalcFault::power_without_exponent, 3, "Syntax error in power definition."},
        FaultCase{"sqrt(4)**2", CalcFault::function_argument, 1, "Wrong function argument."},
        FaultCase{"sqrt 4", CalcFault::function_argument, 1, "Wrong function argument."},
        FaultCase{"2+sin", CalcFault::function_argument, 1, "Wrong function argument."},
        FaultCase{")+sin(1", CalcFault::group_brackets, 1, "Error in syntax."},
        FaultCase{")**2+(1", CalcFault::group_brackets, 1, "Error in syntax."},
        FaultCase{"/2", CalcFault::division_first, 1, "Error in division 1."},
        FaultCase{"2/", CalcFault::division_last, 2, "Error in division 2."},
        FaultCase{"1/0", CalcFault::division_by_zero, 3, "Division to zero."},
        FaultCase{"1/1e-15", CalcFault::division_by_zero, 3, "Division to zero."},
        FaultCase{"1/1e-14", CalcFault::division_by_zero, 3, "Division to zero."},
        FaultCase{"1/(2-2)", CalcFault::division_by_zero, 3, "Division to zero."},
        FaultCase{"*2", CalcFault::multiplication_first, 4, "Error in multiplication 1."},
        FaultCase{"2*", CalcFault::multiplication_last, 5, "Error in multiplication 2."},
        FaultCase{"2-", CalcFault::subtraction_last, 6, "Error in subtraction."},
        FaultCase{"-", CalcFault::subtraction_last, 6, "Error in subtraction."},
        FaultCase{"2+", CalcFault::summation_last, 7, "Error in summation."},
        FaultCase{"2*()", CalcFault::wrong_computation, 8, "Wrong computation."},
        FaultCase{"2 3", CalcFault::wrong_computation, 8, "Wrong computation."},
        FaultCase{"sqrt(sqrt(16))", CalcFault::wrong_computation, 8, "Wrong computation."},
        FaultCase{"2**3**2", CalcFault::wrong_computation, 8, "Wrong computation."},
        FaultCase{")1(", CalcFault::wrong_computation, 8, "Wrong computation."},
        FaultCase{"", CalcFault::wrong_computation, 8, "Wrong computation."}));

TEST(CalcList, CommaSeparatedExpressionsFillResultsInOrder)
{
    // The blanks around the commas belong to the expressions and are ignored. In the last one the
    // division comes first, 4/8 = 0.5, and the leading minus then gives 0-0.5.
    std::string text = padded("1, 2*3 ,-4/8");
    std::vector<double> results(3, 0.0);
    const CalcStatus status = CALC(text, results);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(results, (std::vector<double>{1.0, 6.0, -0.5}));

    text = padded("1/sqrt(2),0");
    // Filled with 7 rather than 0, since the second expression evaluates to 0 and an unwritten
    // result would otherwise go unnoticed.
    results.assign(2, 7.0);
    ASSERT_TRUE(CALC(text, results).ok());
    EXPECT_DOUBLE_EQ(results[0], 0.70710678118654752);
    EXPECT_EQ(results[1], 0.0);
}

TEST(CalcList, CommaCountMustMatchResultCount)
{
    // One comma means two expressions, so one, three and no results are all wrong counts.
    for (const std::size_t nres : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
        std::string text = padded("1, 2");
        std::vector<double> results(nres, 9.0);
        const CalcStatus status = CALC(text, results);
        EXPECT_EQ(status.fault, CalcFault::comma_count) << nres;
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(status.message.substr(0, 22), "# of commas mismatch. ");
        // The count fault leaves the results alone: even the valid first expression "1" is not
        // stored.
        EXPECT_EQ(results, std::vector<double>(nres, 9.0));
    }
}

// Expressions are evaluated from left to right and the first fault ends the call. For "1,2/0,3"
// the 1 is stored, the division fails, and the 3 is not reached, so the last two results keep
// their 9.
TEST(CalcList, AFailingExpressionKeepsTheEarlierResultsAndLeavesTheRest)
{
    struct Case {
        const char* text;
        CalcFault fault;
        std::vector<double> results;
    };
    const Case cases[] = {
        {"1,,2", CalcFault::empty_expression, {1.0, 9.0, 9.0}},
        {",1,2", CalcFault::empty_expression, {9.0, 9.0, 9.0}},
        {"1,2/0,3", CalcFault::division_by_zero, {1.0, 9.0, 9.0}},
        {"1,2,   ", CalcFault::wrong_computation, {1.0, 2.0, 9.0}},  // blanks only
    };
    for (const Case& c : cases) {
        std::string text = padded(c.text);
        std::vector<double> results(3, 9.0);
        const CalcStatus status = CALC(text, results);
        EXPECT_EQ(status.fault, c.fault) << c.text;
        EXPECT_EQ(results, c.results) << c.text;
    }
    // A text that ends right at its last comma has an empty last expression.
    std::string text = "1,2,3" + std::string(26, ' ') + ",";
    // The text has 32 characters and therefore needs no padding. Blanks after the last comma would
    // turn the case into a blank expression, which reports wrong computation instead of an empty
    // one. Three commas call for four results.
    std::vector<double> results(4, 9.0);
    EXPECT_EQ(CALC(text, results).fault, CalcFault::empty_expression);
    EXPECT_EQ(results, (std::vector<double>{1.0, 2.0, 3.0, 9.0}));
}

// The "!" stands at index 7, so the first seven characters must survive and the rest become
// blanks. The comma inside the comment does not count, as two results suffice. The capital X is
// still there afterwards although CALC_SUBST folds the text it works on, so the substitution must
// not run on the caller's string.
TEST(CalcList, OnlyTheCommentIsBlankedInTheCallersText)
{
    std::string text = padded("1+X, 2 ! a note, with a comma");
    const std::string before = text;
    std::vector<double> results(2, 0.0);
    const std::vector<std::string> names{"x"};
    const std::vector<double> values{4.0};
    ASSERT_TRUE(CALC(text, results, names, values).ok());
    EXPECT_EQ(results, (std::vector<double>{5.0, 2.0}));
    EXPECT_EQ(text, before.substr(0, 7) + std::string(before.size() - 7, ' '));
}

TEST(CalcGuard, ATextShorterThan30CharactersStops)
{
    std::ostringstream out;
    kernels::set_kernel_output(out);
    // One character below the minimum. This ends in a KernelStop exception and a line on the
    // kernel output, not in a CalcStatus.
    std::string text(29, ' ');
    text[0] = '1';
    double result = 0.0;
    EXPECT_THROW(CALC(text, std::span<double>(&result, 1)), kernels::KernelStop);
    EXPECT_EQ(out.str(), "<CALC> MEMLEN.LT.30 WILL NOT WORK!\n");
    // The stream above is local to this test, so the output has to be set back before it is
    // destroyed. The checks before this line are non-fatal ones, so a failing check does not skip
    // the reset.
    kernels::set_kernel_output(std::cout);
}

TEST(CalcVariables, ValuesAreUsedAsBracketedNumbers)
{
    // x = -2 goes in as "(-2)", so signs and powers behave as for a number in brackets
    struct Case {
        const char* expression;
        double expected;
    };
    // The brackets decide several of these. With them x**2 is (-2)**2 = 4, while the bare text
    // -2**2 gives -4. Likewise 2-x becomes 2-(-2) = 4, whereas two signs in a row, as in 1--2, are
    // not a number.
    const Case cases[] = {
        {"x**2", 4}, {"2-x", 4}, {"3*x", -6}, {"X*X", 4}, {"-x", 2}, {"x", -2}, {"(x )+1", -1},
        {"x^x", 0.25}, {"x^2", 4}, {"2^x", 0.25}, {"sqrt(x*x)", 2},
    };
    const std::vector<std::string> names{"x"};
    const std::vector<double> values{-2.0};
    for (const Case& c : cases) {
        double result = 0.0;
        const CalcStatus status = calc_one(c.expression, result, names, values);
        ASSERT_TRUE(status.ok()) << c.expression << ": " << status.message;
        EXPECT_EQ(result, c.expected) << c.expression;
    }
}

TEST(CalcVariables, NamesAreReplacedAsWholeNamesOnly)
{
    // t must not rewrite tan or t1; t1 must not rewrite t; "2t" is not the name t
    const std::vector<std::string> names{"t", "t1", "X1"};
    const std::vector<double> values{0.5, 2.0, 0.25};
    double result = 0.0;
    ASSERT_TRUE(calc_one("tan(t)*t1", result, names, values).ok());
    EXPECT_DOUBLE_EQ(result, 1.092604979687581);  // calc_functions.py
    ASSERT_TRUE(calc_one("t1-t+x1", result, names, values).ok());
    // 2.0-0.5+0.25 = 1.75. The name "X1" is given in upper case and still matches x1, as names and
    // text are both folded.
    EXPECT_EQ(result, 1.75);
    ASSERT_TRUE(calc_one("exp(t)/exp(t)", result, names, values).ok());
    EXPECT_EQ(result, 1.0);
    // The neighbour "2" is no delimiter, so t stays in the text and the leftover 2t cannot be read
    // as a number. There is no implied multiplication.
    EXPECT_EQ(calc_one("2t", result, names, values).fault, CalcFault::not_a_number);
    EXPECT_EQ(calc_one("tt", result, names, values).fault, CalcFault::not_a_number);
}

TEST(CalcVariables, NameTextRules)
{
    // blanks in a name are removed, letter case ignored; a name that fills all
    // 30 characters, and an empty name, never match
    const std::string full(30, 'a');
    struct Case {
        std::string name;
        std::string expression;
        bool found;
    };
    // The two cases with the full name differ in what they would catch. The 29-letter text would
    // match if the name were cut to 29 characters, the 30-letter text if the whole name were
    // accepted. Neither may match, so the letters stay and the evaluation fails.
    const Case cases[] = {
        {" A b ", "ab+1", true},
        {"Rho", "RHO+1", true},
        {full, full.substr(0, 29) + "+1", false},
        {full, full + "+1", false},
        {"", "1+1", true},  // nothing to substitute, evaluates normally
    };
    for (const Case& c : cases) {
        double result = 0.0;
        const std::vector<std::string> names{c.name};
        const std::vector<double> values{1.0};
        const CalcStatus status = calc_one(c.expression, result, names, values);
        EXPECT_EQ(status.ok(), c.found) << "name '" << c.name << "'";
        if (status.ok()) {
            // The variable is 1 and the cases that evaluate all add 1, so one expected value
            // serves for them, including the 1+1 without a variable.
            EXPECT_EQ(result, 2.0);
        }
    }
}

// The value of big enters the text as (-1.5e+200). The "+" there belongs to the exponent and must
// not be split off as an addition, nor the "-" of e-300 as a subtraction.
TEST(CalcVariables, LargeAndSmallValuesKeepTheirExponentSign)
{
    const std::vector<std::string> names{"big", "small"};
    const std::vector<double> values{-1.5e200, 2.5e-300};
    double result = 0.0;
    ASSERT_TRUE(calc_one("big/1e200", result, names, values).ok());
    EXPECT_EQ(result, -1.5);
    ASSERT_TRUE(calc_one("small*1e300", result, names, values).ok());
    EXPECT_DOUBLE_EQ(result, 2.5);
}

TEST(CalcSubst, CountsAndReplacesInTheWorkingText)
{
    std::string text = "2*X+(x )-xx-exp(x1)+x";
    // With replace off the value 3.0 is ignored and the call only counts. The three hits are the x
    // after "2*", the one before the blank and the last one; xx, exp and x1 have a letter or digit
    // beside the x.
    EXPECT_EQ(kernels::CALC_SUBST(text, "x", 3.0, false), 3);
    EXPECT_EQ(text, "2*x+(x )-xx-exp(x1)+x");  // folded to lower case, nothing else
    EXPECT_EQ(kernels::CALC_SUBST(text, "x", -3.0, true), 3);
    // Each name leaves one blank behind its value. In "(x )" that blank joins the one already
    // there, which gives two before the closing bracket.
    EXPECT_EQ(text, "2*(-3) +((-3)  )-xx-exp(x1)+(-3) ");
}

TEST(CalcSubst, ANameInsideItsOwnValueTextIsNotReplacedAgain)
{
    // a numeric name stands as a whole name inside "(-1)"; the search resumes
    // after the inserted value, so this ends (with two replacements)
    std::string text = "1+1";
    // After the first replacement the text is "(-1) +1" and the search goes on at index 4, past
    // the 1 at index 2 inside the inserted value. Only the second original 1 is then found.
    EXPECT_EQ(kernels::CALC_SUBST(text, "1", -1.0, true), 2);
    EXPECT_EQ(text, "(-1) +(-1) ");
}

TEST(CalcOptionsTest, TheEngineReadsAnEmptyPowerOperandAsNotANumber)
{
    const CalcOptions engine{true};
    struct Case {
        const char* expression;
        CalcFault library;
        CalcFault strict;
    };
    // The third case shows the order of the checks. By default the function argument is reported
    // before the leftover of 2**3**2 is noticed; with the strict reading the power fault comes
    // first.
    const Case cases[] = {
        {"2**", CalcFault::power_without_exponent, CalcFault::not_a_number},
        {"2**3**2", CalcFault::wrong_computation, CalcFault::not_a_number},
        {"2**3**2+sqrt 4", CalcFault::function_argument, CalcFault::not_a_number},
    };
    for (const Case& c : cases) {
        double result = 0.0;
        EXPECT_EQ(calc_one(c.expression, result).fault, c.library) << c.expression;
        EXPECT_EQ(calc_one(c.expression, result, {}, {}, engine).fault, c.strict) << c.expression;
    }
    double result = 0.0;
    // The strict option must not change valid powers: 2**(1+1)*3 is 4*3.
    ASSERT_TRUE(kernels::CALC_COMPILE("2**(1+1)*3", result, engine).ok());
    EXPECT_EQ(result, 12.0);
}

// Unlike CALC, this entry takes texts below 30 characters without stopping. The result keeps the 1
// of the first call through both failures.
TEST(CalcCompile, EvaluatesOneExpressionOfAnyLength)
{
    double result = 0.0;
    ASSERT_TRUE(kernels::CALC_COMPILE("1", result).ok());
    EXPECT_EQ(result, 1.0);
    EXPECT_EQ(kernels::CALC_COMPILE("", result).fault, CalcFault::wrong_computation);
    EXPECT_EQ(kernels::CALC_COMPILE("(", result).fault, CalcFault::parenthesis_count);
    EXPECT_EQ(result, 1.0);
}

// Long expressions are evaluated in one sweep per operator, and the result
// is what the arithmetic gives: 20,000 terms used to take minutes.
TEST(CalcCompile, LongExpressionsEvaluateCompletely)
{
    struct Case {
        // Names the case in failure messages, as the expressions themselves run to many thousands
        // of characters.
        std::string what;
        std::string text;
        double expected;
    };
    auto repeat = [](const std::string& head, const std::string& term, int n) {
        std::string text = head;
        for (int k = 0; k < n; ++k) text += term;
        return text;
    };
    // The terms are chosen so that the totals stay exact. For sums and differences the subtraction
    // pass first turns each 3-1 into 2, and 10,000 of them add up to 20,000. For products and
    // quotients each 2/2 becomes 1 before the multiplications, so no value grows. The nested text
    // gets its innermost 0 inserted behind the 200 opening brackets; with two levels it would read
    // ((0+1)+1) = 2.
    const std::vector<Case> cases{
        {"20,000 sums", repeat("0", "+1", 20000), 20000.0},
        {"sums and differences", repeat("0", "+3-1", 10000), 20000.0},
        {"products and quotients", repeat("1", "*2/2", 10000), 1.0},
        {"bracketed terms", repeat("0", "+(2*3-5)", 20000), 20000.0},
        {"left-nested groups", repeat(std::string(200, '('), "+1)", 200).replace(200, 0, "0"), 200.0},
        {"powers", repeat("0", "+2**2", 5000), 20000.0},
        {"functions", repeat("0", "+sqrt(4)", 10000), 20000.0},
    };
    for (const auto& c : cases) {
        double result = 0.0;
        const kernels::CalcStatus status = kernels::CALC_COMPILE(c.text, result);
        ASSERT_TRUE(status.ok()) << c.what << ": " << status.message;
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

// The power pass descends one call per bracket level: nesting is bounded,
// and what lies beyond the bound is refused with its own message.
TEST(CalcCompile, BracketNestingIsBounded)
{
    auto nested = [](const std::string& inner, std::size_t depth) {
        return std::string(depth, '(') + inner + std::string(depth, ')');
    };
    // Nests through exponents, for example 1**(1**(1)) at depth 2, so that the recursion of the
    // power pass is reached. The base 1 keeps the value at 1 for every depth.
    auto power_tower = [](std::size_t depth) {
        std::string text;
        for (std::size_t k = 0; k < depth; ++k) text += "1**(";
        return text + "1" + std::string(depth, ')');
    };
    double result = 0.0;
    // The bound itself is still allowed; one level more is the first refused depth in the list
    // below.
    ASSERT_TRUE(kernels::CALC_COMPILE(nested("7", kernels::CALC_MAX_NESTING), result).ok());
    EXPECT_EQ(result, 7.0);
    ASSERT_TRUE(kernels::CALC_COMPILE(power_tower(kernels::CALC_MAX_NESTING), result).ok());
    EXPECT_EQ(result, 1.0);

    // The last text shows that the deepest place counts wherever it stands: 300 levels in the
    // middle are refused although the group after it is shallow.
    for (const std::string& text : {nested("7", kernels::CALC_MAX_NESTING + 1), nested("7", 20000),
                                    power_tower(20000), "2*" + nested("1", 300) + "+" + nested("1", 2)}) {
        result = 5.0;
        const kernels::CalcStatus status = kernels::CALC_COMPILE(text, result);
        EXPECT_EQ(status.fault, CalcFault::nesting_too_deep) << text.substr(0, 40);
        EXPECT_EQ(status.code, 1);
        // The message spells out 256 while the depths above follow CALC_MAX_NESTING, so a change
        // of the constant also touches this text. The 300 levels must stay above the bound too.
        EXPECT_EQ(status.message.substr(0, 39), "Brackets nested deeper than 256 levels.");
        EXPECT_EQ(result, 5.0);
    }
}

TEST(CalcNumberText, WrittenValuesReadBackExactly)
{
    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, 6.02214076e23, -1.5e-300, 5e-324,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        const std::string text = kernels::calc_write_real(v);
        // The leading blank keeps a negative value from being taken for an operator. A slot
        // holding "-2.5" would begin with "-" and the subtraction pass would treat it as a sign.
        EXPECT_EQ(text.front(), ' ') << text;
        EXPECT_LE(text.size(), kernels::CALC_SLOT_WIDTH) << text;
        double back = 12345.0;
        ASSERT_TRUE(kernels::calc_read_real(text, back)) << text;
        EXPECT_EQ(back, v) << text;
        // The comparison above cannot tell -0.0 from 0.0, so the sign is checked separately.
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << text;
    }
    double back = 0.0;
    // NaN is kept out of the list because the equality check there would fail on it.
    ASSERT_TRUE(kernels::calc_read_real(kernels::calc_write_real(std::nan("")), back));
    EXPECT_TRUE(std::isnan(back));
}

TEST(CalcNumberText, OnlyOneNumberReads)
{
    double value = 7.0;
    // Slots that hold an operator, a bracket or a name must be refused, since this is how a
    // misplaced one turns into a syntax error when it is read as an operand.
    for (const char* text : {"", "   ", "-", "+", "*", "**", "/", "(", ")", "sin", "1 2", "1,2", "1.5.3", "e5", "pi"})
        EXPECT_FALSE(kernels::calc_read_real(text, value)) << "'" << text << "'";
    // A refused text leaves the output variable untouched.
    EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(kernels::calc_read_real(" 3.141592653589793d0", value));
    EXPECT_EQ(value, 3.141592653589793);
}

TEST(CalcNumberText, ValueTextsOfVariables)
{
    // Only negative values get brackets, and there is no leading blank, unlike the texts that
    // calc_write_real puts into slots.
    EXPECT_EQ(kernels::calc_value_text(2.0), "2");
    EXPECT_EQ(kernels::calc_value_text(-0.5), "(-0.5)");
    EXPECT_EQ(kernels::calc_value_text(0.0), "0");
    EXPECT_EQ(kernels::calc_value_text(-0.0), "0");  // zero counts as not negative
    EXPECT_EQ(kernels::calc_value_text(-1.5e200), "(-1.5e+200)");
    EXPECT_EQ(kernels::calc_value_text(-std::numeric_limits<double>::infinity()), "(-infinity)");
}

TEST(CalcWholeName, DelimitersAndBlanksAroundAName)
{
    struct Case {
        const char* text;
        std::size_t pos;
        std::size_t len;
        bool whole;
    };
    // Blanks are skipped when looking for a neighbour: in "2 x" the x still touches the 2 and is
    // no whole name, while in "t1 +t" the next character after t1 is the "+". The function judges
    // only the surroundings of the given range, not the characters in it.
    const Case cases[] = {
        {"x", 0, 1, true},       {"2*x", 2, 1, true},  {"( x )", 2, 1, true}, {"xx", 0, 1, false},
        {"xx", 1, 1, false},     {"exp", 1, 1, false}, {"x1", 0, 1, false},   {"a b", 0, 1, false},
        {"2 x", 2, 1, false},    {"-x-", 1, 1, true},  {"t1 +t", 0, 2, true}, {"x,y", 0, 1, false},
        {"x^2", 0, 1, true},     {"2^x", 2, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kernels::calc_whole_name_at(c.text, c.pos, c.len), c.whole) << c.text << " @" << c.pos;
    // The default delimiters do not include the comma, so the same position fails in the table
    // above and passes once the caller's own set contains it.
    EXPECT_TRUE(kernels::calc_whole_name_at("x,y", 0, 1, "+-*/(),"));
}

}  // namespace
