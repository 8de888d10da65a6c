#pragma once
// Poles from moments: the weights w_i and positions e_i of a few poles whose
// moments sum_i w_i e_i^k reproduce given moments of a spectral function.

#include <complex>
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

// `npole` poles from the moments M(0..nmax), nmax = 2 npole - 1: the
// Gaussian quadrature of the moment functional.  The monic orthogonal
// polynomials come from the three-term recurrence, the positions are the
// zeros of the last one (Laguerre, ascending) and the weights the
// Christoffel numbers.  A vanishing norm at order r (moments of r distinct
// points) leaves r poles; the other slots keep weight 0 at e0.  ierr 1 when
// nmax is not 2 npole - 1 (lines on the run output when iprint > 0); all
// weights 0 at e0 when |M(0)| <= 1e-10.
void LIB_RAPX(std::span<const double> m, int nmax, std::span<double> w, std::span<double> e, int npole, int& ierr,
              double e0, int iprint);

// The six-moment, three-pole fit is not available: every call stops the run
// with "RATMOM6 not ready".
[[noreturn]] void LIB_RATMOM();

// All m zeros of a(0) + a(1) z + ... + a(m) z^m (m <= 100) by Laguerre's
// method with deflation, optionally polished on the undeflated polynomial;
// an imaginary part within 2e-12 of the real part's size is dropped; sorted
// by ascending real part.
void LIB_LAGROOTS(std::span<const std::complex<double>> a, int m, std::span<std::complex<double>> roots, bool polish);

// Laguerre iteration (at most 80 steps) of x towards a zero of the degree-m
// polynomial a; its is the number of steps used.
void LIB_LAGROOT(std::span<const std::complex<double>> a, int m, std::complex<double>& x, int& its);

}  // namespace numlib
