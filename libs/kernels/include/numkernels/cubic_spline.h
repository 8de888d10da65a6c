#pragma once
// Interpolating cubic splines on a table of points (indices 1..np in the
// formulas, 0-based in the spans).  On XP(i) <= x <= XP(i+1) the spline is
//   s(x) = YP(i) + SB(i) dx + SC(i) dx^2 + SD(i) dx^3,  dx = x - XP(i);
// the coefficients of index np continue the last cubic beyond XP(np).  The end
// conditions match the third derivative of the cubics through the first four
// and the last four points, so data from a cubic is reproduced exactly.

#include <cstddef>
#include <span>

namespace numkernels {

// Fills sb, sc, sd (each at least np long) for strictly increasing xp; np < 2
// leaves them untouched, np = 2 gives the straight line.
void LIB_SPLINE(int np, std::span<const double> xp, std::span<const double> yp, std::span<double> sb,
                std::span<double> sc, std::span<double> sd);

// The remembered interval of LIB_SPLVAL: it only spares the bisection when
// successive points fall into the same interval.  At a node, where two
// intervals qualify, the two cubics agree to rounding.
struct SplineCursor {
    int ixsave = 1;
};

namespace detail {
// LIB_SPLVAL whole, the search for the interval included.
double splval_searching(int np, double xv, std::span<const double> xp, std::span<const double> yp,
                        std::span<const double> sb, std::span<const double> sc, std::span<const double> sd,
                        SplineCursor& cursor);
}  // namespace detail

// s(xv), np >= 1.  Below XP(1) the first cubic is used, at or above XP(np) index np.
// The remembered interval i is tried here, inline, as most calls from a
// loop over rising arguments end in it or a few intervals on: it holds xv
// when XP(i) <= xv <= XP(i+1) (a point on XP(i+1) keeps i); past XP(i+1)
// the interval is the last with XP(j) <= xv (j at most np), as the search
// finds it.  Anything else searches.
inline double LIB_SPLVAL(int np, double xv, std::span<const double> xp, std::span<const double> yp,
                         std::span<const double> sb, std::span<const double> sc, std::span<const double> sd,
                         SplineCursor& cursor) {
    int i = cursor.ixsave;
    if (i >= 1 && i < np && xp[i - 1] <= xv) {
        if (!(xv <= xp[i])) {
            // XP(i+1) < xv: up to four intervals on.
            ++i;
            for (int step = 0; step < 4 && i < np && xp[i] <= xv; ++step) ++i;
            if (i < np && xp[i] <= xv) return detail::splval_searching(np, xv, xp, yp, sb, sc, sd, cursor);
            cursor.ixsave = i;
        }
        const auto k = static_cast<std::size_t>(i - 1);
        const double dx = xv - xp[k];
        return yp[k] + dx * (sb[k] + dx * (sc[k] + dx * sd[k]));
    }
    return detail::splval_searching(np, xv, xp, yp, sb, sc, sd, cursor);
}
// The same with one cursor shared by every caller of the thread.
double LIB_SPLVAL(int np, double xv, std::span<const double> xp, std::span<const double> yp,
                  std::span<const double> sb, std::span<const double> sc, std::span<const double> sd);

// The cursor the overload without one shares (for callers that evaluate the
// remembered interval themselves and leave the rest to LIB_SPLVAL).
SplineCursor& shared_spline_cursor();

// Integral of s from XP(1) to XP(np); 0 for np < 2.
double LIB_SPLINT(int np, std::span<const double> xp, std::span<const double> yp, std::span<const double> sb,
                  std::span<const double> sc, std::span<const double> sd);

}  // namespace numkernels
