#pragma once
// The one-dimensional cubic spline of the scene workbench: knots X(1..N)
// with values F(1..N), evaluated with its first and second derivatives at
// M output points XOUT(1..M).  The 2D curves resample their points through
// it and the grid fit calls it once per line of every pass.
//
// Written in the style of the engine routines: every array is the caller's
// (positions count from 1 in the comments, 0-based in the spans), the
// outcome is a status and a 60-character blank-padded message, and the
// routine never stops the program nor allocates memory.  It keeps no state
// between calls, so it may run in several threads at once: a reuse call
// evaluates the spline of the coefficients the caller hands back with the
// same N.
//
// Knots may be strictly increasing or strictly decreasing, and so may the
// output points; both are reordered in place and restored before return.

#include <span>
#include <string_view>

namespace numkernels {

inline constexpr int SPLINE_TEXT_WIDTH = 60;
using SplineText = std::span<char, SPLINE_TEXT_WIDTH>;

// Status codes of INTERPOLATE_1D and SPLINE_FIT_ND.
inline constexpr int SPLINE_OK = 0;
inline constexpr int SPLINE_TOO_FEW = 1;
inline constexpr int SPLINE_NOT_INCREASING = 2;
inline constexpr int SPLINE_ABOVE_RANGE = 3;
inline constexpr int SPLINE_BELOW_RANGE = 4;

// X, F: N knots and values.  COEF: column-major LDCOEF x 2 (first and
// second derivative at each knot), written by a set-up, read by a reuse.
// XOUT, FOUT: M output points and values; DOUT: column-major LDDOUT x 2,
// the derivatives at XOUT.  MODE > 0 reuses COEF, -1 sets up not-a-knot end
// conditions, anything else natural ones.  IERR: the status (read on entry
// by a reuse call only); ERRTEXT its text.
//
// N >= 4: the spline; output points more than 1e-10 beyond the knots give 0
// and status 3 (above) or 4 (below), the others are evaluated.  N = 1 to 3:
// constant, straight line or parabola through the knots, extrapolated
// without range status.  Knots that are not strictly monotone give status 2
// and leave FOUT and DOUT untouched, for every N >= 2.
// Spans shorter than N, M, LDCOEF x 2 or LDDOUT x 2 demand throw
// std::invalid_argument.
void INTERPOLATE_1D(std::span<double> X, std::span<double> F, std::span<double> COEF, int N, int LDCOEF,
                    std::span<double> XOUT, std::span<double> FOUT, std::span<double> DOUT, int M, int LDDOUT,
                    int MODE, int& IERR, SplineText ERRTEXT);

// The text of a status, without its padding ("" for 0 and for unknown codes).
const char* SplineStatusText(int status);
// Writes text blank-padded to the 60 characters of a message.
void SetSplineText(SplineText target, const char* text);
// The message without its trailing blanks.
std::string_view TrimmedSplineText(std::span<const char, SPLINE_TEXT_WIDTH> text);

}  // namespace numkernels
