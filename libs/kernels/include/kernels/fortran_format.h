// Fixed-width number fields in the style of Fortran formatted output.
//
// This is the one formatter behind every fixed-width number the suite writes
// (engine listings, keyword files, result files, the library's text forms).
// Every function returns a std::string of exactly w characters (w <= 0 gives
// an empty string).  A value that does not fit its field fills the field with
// '*'.  Output never depends on the locale.
//
// Rounding is to nearest with halves away from zero, decided on the exact
// decimal expansion of the double (so 0.125 in F5.2 is " 0.13", while 2.675,
// whose double lies just below 2.675, is " 2.67").
//
// Signs: a negative value carries '-', a positive one no sign.  A negative
// value that rounds to zero keeps its minus sign ("-0.00"), as Fortran
// compilers print it.  The zero digit before the decimal point of a magnitude
// below 1 is written only when the field has room for it.
//
// Not-a-number prints as "NaN", infinities as "Infinity" / "-Infinity" when
// the field is wide enough, otherwise "Inf" / "+Inf" / "-Inf", right-justified;
// a field too narrow even for that is all '*'.
#pragma once

#include <string>
#include <string_view>

namespace kernels {

// Iw and Iw.m: the integer right-justified in w characters; with m >= 0 at
// least m digits are written (leading zeros), and Iw.0 of 0 is all blanks.
std::string format_I(long long v, int w, int m = -1);

// Fw.d: fixed point, d decimals, right-justified; d = 0 keeps the point
// ("12.").
std::string format_F(double v, int w, int d);

// Fw.d for a listing read by a person: a finite value too large for w
// characters gets the least wider field that holds it instead of asterisks.
std::string format_F_wide(double v, int w, int d);

// Ew.d: the mantissa form [-]0.d1..ddE+ee, right-justified.  An exponent of
// three digits drops the letter ("0.1000+100"); a larger one cannot be
// written and gives asterisks.  Zero is "0.000E+00".  d must be at least 1
// (d <= 0 gives asterisks).
std::string format_E(double v, int w, int d);

// Gw.d with Fortran's rule for a value N rounded to d significant digits:
//   0.1 <= |N| < 10**d : F(w-4).(d-k) followed by 4 blanks, where k is the
//                        number of digits before the point (0 for |N| < 1);
//   otherwise          : Ew.d.
// Zero is written as F(w-4).(d-1) followed by 4 blanks.
std::string format_G(double v, int w, int d);

// Aw on output: a shorter text is right-justified after w-len blanks, a
// longer one keeps its leftmost w characters, as Fortran's A edit descriptor
// writes it.
std::string format_A(std::string_view s, int w);

}  // namespace kernels
