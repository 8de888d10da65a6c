// Exact decimal digits of a double and rounding on them, the common ground of
// the fixed-width formatter.  Internal to the kernels.
#pragma once

#include <string>

namespace kernels::detail {

// A non-negative finite magnitude as 0.d1 d2 d3 ... x 10**exponent, with d1
// non-zero.  Zero has no digits.  The digits are the exact expansion of the
// binary value (a double has at most 767 significant decimal digits), so no
// rounding has happened yet.
struct DecimalDigits {
    std::string digits;  // '1'..'9' first, no trailing zeros
    int exponent = 0;

    bool is_zero() const { return digits.empty(); }
};

DecimalDigits exact_digits(double magnitude);

// The same expansion cut after its first `needed` digits (at least), which
// are exact: rounding it to fewer than `needed` significant digits gives
// what rounding the exact expansion gives.  Cheaper than exact_digits when
// few digits are printed.
DecimalDigits leading_digits(double magnitude, int needed);

// Keeps `count` significant digits, rounding half away from zero on the exact
// expansion (the next digit decides: 5 or more rounds up).  count 0 rounds to
// either zero or one unit of the leading position (0.6 -> 1 x 10**exponent);
// negative counts give zero.
DecimalDigits round_significant(DecimalDigits value, int count);

// Rounds to `decimals` digits after the decimal point.
DecimalDigits round_decimals(const DecimalDigits& value, int decimals);

}  // namespace kernels::detail
