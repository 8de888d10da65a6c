#pragma once
// TET_ANAWGT: the moment weights of 1/((z1 - E1)(z2 - E2)) over one
// tetrahedron, E1 and E2 complex values linear between the corners:
// M(0) the integral, M(1..3) those of the barycentric coordinates of corners
// 2..4 times the integrand (corner 1's weight is M(0) - M(1) - M(2) - M(3)).
//
// Method "W" takes a product whose two resolvents differ by one number d
// over the tetrahedron (a band and its partner under a constant broadening)
// as (1/A - 1/B) / d, two single resolvents; any other product as an
// integral over a Feynman parameter t of the square of one resolvent whose
// energy and
// corner values run linearly between the two (the second with its sign
// changed when the two lie on opposite sides of the real axis, so that the
// path never passes through zero); each square is integrated over the
// tetrahedron in closed form by the single-resolvent kernel, and the t
// integral adaptively.  Method "N" is the corner-rule quadrature on 50 steps
// per edge.

#include <array>
#include <complex>

namespace anatetra {

using cplx = std::complex<double>;
using Corners = std::array<cplx, 4>;
using Moments = std::array<cplx, 4>;

// status: 0 done; 101 a resolvent whose corner values lie on both sides of
// the real axis (M left untouched); for "N" 1 or 2 when a quadrature point
// sits on a pole of the first or second resolvent.
Moments TET_ANAWGT(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2, double tol, char method,
                   int& status);

}  // namespace anatetra
