#pragma once
// Poles from moments: the weights w_i and positions e_i of a few poles whose
// moments sum_i w_i e_i^k reproduce given moments of a spectral function.

#include <span>

namespace numlib {

// One pole from the moments of order 0 and 1: w = m0, e = m1/m0 (e0 when
// |m0| <= 1e-10).
void LIB_RATMOM2(double m0, double m1, double& w, double& e, double e0);

// Two poles from the moments of orders 0, 1, 2 and -1; falls back to one
// pole (w2 = 0, e2 = e0) when the two-pole solution does not exist, has a
// weight that is not positive, or a position on the other side of zero than
// e0; both weights 0 at e0 when |m0| <= 1e-10.
void LIB_RATMOM4(double m0, double m1, double m2, double mm1, double& w1, double& w2, double& e1, double& e2, double e0);

// `npole` poles from the moments M(0..nmax), nmax = 2 npole - 1, by the
// Hankel system of the poles' polynomial: fewer poles when the system is
// singular (the others keep weight 0 and position e0).  ierr 1 when nmax is
// not 2 npole - 1 (a line is printed when iprint > 0); all weights 0 at e0
// when |M(0)| <= 1e-10.
void LIB_RAPX(std::span<const double> m, int nmax, std::span<double> w, std::span<double> e, int npole, int& ierr,
              double e0, int iprint);

}  // namespace numlib
