#pragma once
// All roots of a complex polynomial, one at a time with deflation.
// Coefficient arrays c(0..N) hold ascending powers; roots are r(1..N) at
// r[0..N-1].

#include <complex>
#include <span>

namespace numlib {

// Status of IMP_POLYROOT.
inline constexpr int kRootsFound = 0;
inline constexpr int kRootsRefused = 1;    // leading coefficient exactly 0, or N outside 1..99
inline constexpr int kRootSearchFailed = 2;  // the Newton iteration of one root broke down
inline constexpr int kRootsInaccurate = 3;   // every root found, some |p(r)| above 1e-8

// IMP_POLYROOT: the N roots of c(0) + c(1) z + ... + c(N) z^N, found one at a
// time from a Schur-Cohn disk test, a damped Newton iteration from
// 0.001 + 0.1i and a composite forward/backward deflation; the conjugate of
// each Newton root is tried at once.  The first root found goes to r(N), the
// next to r(N-1), the root of the last linear factor to r(1).  Positions not
// reached after a failure are set to zero.  Returns the status.
// `second` names the point tried for a further zero right after each
// Newton root w is deflated: conj(w), or w itself (a double zero, the
// older engine's log-grid search).
enum class SecondZeroTrial { conjugate, same };
int IMP_POLYROOT(int n, std::span<const std::complex<double>> c, std::span<std::complex<double>> r, double tol_in,
                 SecondZeroTrial second = SecondZeroTrial::conjugate);

// The precision the search works to at least: the smallest power of ten
// from 1e-25 up whose sum with 1 differs from 1.
double POLYROOT_PRECISION();

// IMP_POLYEVAL: value and derivative of the polynomial held highest power
// first in re(1..n), im(1..n) (n >= 3 coefficients) at x + iy.  When bit 0 of
// flag is set, the rounding-error bound is accumulated and flag becomes -1
// when both parts of the value lie within it, else 0; otherwise flag is left
// as it is.
void IMP_POLYEVAL(std::span<const double> re, int n, std::span<const double> im, double tol, double x, double y,
                  double& pr, double& dpr, double& pi, double& dpi, int& flag);

}  // namespace numlib
