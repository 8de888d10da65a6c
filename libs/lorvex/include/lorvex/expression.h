// Expressions typed by users: evaluation through the calculator, and the
// search for variable names and pseudo-function calls inside them.
//
// A name occurs as a whole word when the nearest non-blank character before
// it and the nearest non-blank character after it are each absent or one of
// the delimiters "+-*/()," or the power sign "^" (the calculator reads x^2 as
// x**2, so x must be found in both).  Names are compared exactly
// (case-sensitive) and positions count from 0.
//
// The calculator underneath is not to be called from two threads at once by
// the graphical side; call these from the user-interface thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lorvex {

inline constexpr std::string_view EXPRESSION_DELIMITERS = "+-*/(),^";

// Evaluates the comma-separated expressions of `expression` into results
// (their number must equal results.size(), the calculator reports otherwise).
// names[j] has the value values[j] (names longer than 30 characters are cut);
// the two spans must have the same size (std::invalid_argument otherwise).
// On success error is 0 and message empty; on failure error is the
// calculator's code (greater than 0), message its text without trailing
// blanks, the results of the expressions before the failing one are set and
// the others keep their values.  The caller's expression is not changed.
void UseCalc(const std::string& expression, std::span<double> results, std::span<const std::string> names,
             std::span<const double> values, int& error, std::string& message);

// The number of whole-word occurrences of name in expression.  With replace
// nonzero each of them is replaced by value in the caller's expression; a
// value that itself holds the name is not searched again.  An empty name or
// expression gives 0.
int CheckVariableInExpression(const std::string& name, std::string& expression, int replace,
                              const std::string& value);

// The number of whole-word occurrences of name in expression.  With fill
// nonzero, for the k-th occurrence (k from 0): starts[k] and ends[k] are the
// positions of its first and last character; opens[k] is the first "(" met
// after it at nesting depth 0 and closes[k] the ")" that brings the depth back
// to 0.  An entry the scan does not reach keeps its old value, and entries
// beyond an array's size are not written (callers provide count + 1 entries).
int CheckFunctionInExpression(const std::string& name, const std::string& expression, int fill,
                              std::span<int> starts, std::span<int> ends, std::span<int> opens,
                              std::span<int> closes);

}  // namespace lorvex
