#pragma once
// Plain numeric helpers of the graphical workbenches: rounding, axis ticks
// and page layout.  None keeps state between calls.

#include "platform/geometry.h"

namespace fenwic {

using platform::CPoint;
using platform::CRect;

// x rounded to the nearest integer with halves toward zero: 2.5 -> 2,
// -2.5 -> -2, 2.51 -> 3.  NaN gives 0; values beyond the int range are
// clamped to it.
int NINT(double x);

int NMAX(int a, int b);        // a if a >= b, else b
int NMIN(int a, int b);        // a if a <= b, else b
double DMAX(double a, double b);  // b if b > a, else a (NaN compares keep a)
double DMIN(double a, double b);  // b if a > b, else a

// Digit arrays: digits[k - lo] is the decimal digit of 10^k, lo <= k <= hi.
// RepresentNumber fills the digits of |x| (saturating at 9 in the top place
// for |x| >= 10^(hi+1); digits below 10^lo are dropped); nothing when hi < lo.
void RepresentNumber(double x, int lo, int hi, int* digits);
// The value of a digit array; 0 when hi < lo.
double DigitizeNumber(int lo, int hi, const int* digits);
// a rounded half up (in magnitude) to the leading decimal place of b, on
// the decimal digits 10^-15..10^15 of the shortest text of each number;
// with b = 0, a is only cut to 15 decimals.  Magnitudes from 10^16 on are
// not represented.  The result is the digit sum of DigitizeNumber.
double RoundNumber(double a, double b);

// A step of one significant digit near (to - from)/count and the first and
// last tick inside [from, to].  Returns 1; with count < 1 returns 0 and gives
// step 0, first = from, last = to.
int FindOptimalStep(double from, double to, int count, double* step, double* first, double* last);
// First and last tick inside [from, to] for the given step and the number of
// steps between them (at least 1).  Returns 1.
int FindOptimalTicks(double from, double to, double step, int* count, double* first, double* last);

// Steps of 1, 2 or 5 times a power of ten, as a reader of a plot expects.
// The smallest such step that divides |to - from| into at most `count`
// intervals, with the sign of to - from; 0 for count < 1, an empty or a
// non-finite range.
double RoundStep(double from, double to, int count);
// k times a step of one significant digit (the 1-2-5 steps among them),
// computed from the digit and the power of ten so that 3 x 0.1 is 0.3 and
// not 0.30000000000000004; any other step is multiplied as it is.
double StepMultiple(double k, double step);
// A 1-2-5 step near (to - from)/count and the first and last of its
// multiples inside [from, to] (a range that holds 0 has a tick there; an
// end within rounding noise of a multiple is that tick, as it stands).
// Returns 1; 0 when RoundStep gives no step (then step 0, first = from,
// last = to).
int FindRoundStep(double from, double to, int count, double* step, double* first, double* last);
// The range [low, high] widened outward to multiples of a 1-2-5 step of at
// most `count` intervals: the ends of an autoscaled axis.  Returns 0 and
// leaves the range when there is no step.
int RoundScaleOutward(double* low, double* high, int count, double* step);

// Splits page into count regions filled column by column into regions[0..];
// mode 1 chooses the columns x rows layout whose regions are most square,
// any other mode puts them side by side (wide page) or stacked (tall page).
// A count below 1 fills nothing.
void DividePageIntoRegions(CRect page, int count, int mode, CRect* regions);

// The point at the same relative position in `to` as `point` has in `from`
// (a zero-width or zero-height `from` maps to to.left or to.top).
CPoint MovePointAccordingToTracker(CPoint point, CRect from, CRect to);

}  // namespace fenwic
