#pragma once
// The complex dilogarithm Li2(z) = -int_0^1 ln(1 - z t)/t dt on its
// principal branch (cut along the real axis from 1 to +infinity), with three
// slower reference evaluations and a diagnostic that prints the fast one
// beside the quadrature.
//
// TET_DILOG picks, with w = z for |z| <= 1 and w = 1/z otherwise: the power
// series in w (|w| <= 0.5), the series in 1 - w with the reflection formula
// (|1 - w| <= 0.5), or a 16-point Gauss-Legendre rule; for |z| > 1 the
// inversion formula brings the result back.  -z is formed by negating both
// components, so a signed zero imaginary part picks the side of the cut:
// Li2(2 + 0i) has Im = +pi ln 2, Li2(2 - 0i) has Im = -pi ln 2.  Inside the
// box |Re z - 1| <= 1e-10, |Im z| <= 1e-10 the result is exactly pi^2/6.
// About 2e-14 absolute for |z| up to a few units.  No state; thread-safe.

#include <complex>
#include <iosfwd>

namespace anatetra {

std::complex<double> TET_DILOG(std::complex<double> z);

// Real dilogarithm by a Chebyshev expansion on [0, 1] after one of six
// argument maps; for x > 1 the real part of the principal value.
double TET_RDILOG(double x);

// Li2 by Simpson's rule on 1001 points of [0, 1] (real part above 1 for the
// real version).  References only: accurate to a few 1e-8.
double TET_RDILOGNUM(double x);
std::complex<double> TET_CDILOGNUM(std::complex<double> z);

// Reads pairs (Re z, Im z) free-format from `in` until the input ends and
// writes, for each, the quadrature value and TET_DILOG(z).
void TET_DILOGTEST(std::istream& in, std::ostream& out);

}  // namespace anatetra
