#pragma once
// Zeros of a real function of one real variable: the roots of the parabola
// through three points, and a bracketing search driven by the caller
// (reverse communication).

#include <ostream>

namespace numlib {

// Roots of the parabola (or, with two abscissas within 1e-10, the line)
// through (x1, y1), (x2, y2), (x3, y3).  A missing root is (1e10, 0).  An
// abscissa that is not a number stops the run with
// "<LIB_PARAROOT>:: Degeneracy".
void LIB_PARAROOT(double y1, double y2, double y3, double x1, double x2, double x3, double& r1re,
                  double& r1im, double& r2re, double& r2im);

// The search state of LIB_INTROOT.  Each search owns one; it is kept between
// the calls of that search.  nstep counts the widenings of the trial interval.
struct IntRootState {
    double xa = 0.0, fa = 0.0;
    double xb = 0.0, fb = 0.0;
    int nstep = 0;
};

// Values of LIB_INTROOT's conv.  The search is over as soon as conv != 0;
// only kIntRootConverged means that x is a root.
inline constexpr int kIntRootSearching = 0;
inline constexpr int kIntRootConverged = 1;
inline constexpr int kIntRootNoBracket = -1;       // no sign change on any trial interval
inline constexpr int kIntRootNoConvergence = -2;   // the call budget nmax ran out

// One step of the root search.  Protocol: mode = 0 and call; while conv == 0,
// evaluate f at x, ++mode and call again.  On return x is the next abscissa,
// or the result once conv != 0 (after a failure: the best point found).
// Failures also write one line to `unit`.  xmax == xmin stops the run with
// "<LIB_INTROOT> :: Zero interval set".  A mode 0 call leaves nstep as it is:
// a search abandoned during the widening resumes from the wider interval.
void LIB_INTROOT(IntRootState& state, double& x, double f, double xmin, double xmax, int& mode,
                 int& conv, std::ostream& unit, double tol, int nmax);

}  // namespace numlib
