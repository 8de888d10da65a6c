#pragma once
// TET_ANAWGT: the moment weights of 1/((z1 - E1)(z2 - E2)) over one
// tetrahedron of volume V, E1 and E2 complex values linear between the
// corners: M(0) the integral, M(1..3) those of the barycentric coordinates
// of corners 2..4 times the integrand (corner 1's weight is
// M(0) - M(1) - M(2) - M(3)).
//
// Both resolvents equal (within 1e-5 at every corner and in z), method "W":
// the square of one from the single-resolvent kernel.  Otherwise nearly
// equal corner values (1e-5) are merged.  Resolvents whose difference is at
// most a tenth of their smallest imaginary part at the corners are
// integrated over the Feynman parameter by a 16-point Gauss rule of squares.
// Resolvents A = z1 - E1, B = z2 - E2 that differ by at most their smallest
// imaginary part at two corners or more (bands that agree along an edge or
// on a face) take the same integral on as many panels of [0, 1] as the
// largest |A - B| at the corners holds the smallest |Im A|, |Im B| (B taken
// with the sign that puts it on A's side), up to 4096 panels.
// Else each resolvent is divided by |z - E(corner 1)| (when above tol),
// moved off exact degeneracies, its negligible slopes and imaginary parts
// dropped, and TET_RESINT integrates: method "W" in closed form
// (TET_RESCORE), "N" by the corner rule on 50 steps per edge.  When the
// closed form refuses the corners as numbered, or meets its case 3 (both
// resolvents vanish at one point of the line through corners 1 and 2),
// other numberings of the corners are taken until two results agree to
// 1e-8 of the largest moment (failing that, the closest two; failing any
// result, the Feynman-parameter integral on panels).
//
// status: 0 done; 101 a resolvent whose corner values lie on both sides of
// the real axis (a pole inside; M is zero); for "N" 1 or 2 when a quadrature
// point sits within 1e-6 of a pole of the first or second resolvent;
// otherwise the closed form's status for the corners as numbered, when
// every numbering is refused and the Feynman-parameter integral would need
// more panels than it takes (M zero).

#include <array>
#include <complex>

namespace anatetra {

using cplx = std::complex<double>;
using Corners = std::array<cplx, 4>;
using Moments = std::array<cplx, 4>;

Moments TET_ANAWGT(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2, double tol, char method,
                   int& status);

// The integral over the reference tetrahedron (volume 1/6) of lambda_k/(u v)
// for the normalised resolvents u = z1 - E10 - D.r, v = z2 - E20 - F.r:
// status 101 when either has a pole inside (M zero); method 'W' the closed
// form (kase its case), 'N' the corner rule (kase 1).  unchecked as for
// TET_RESCORE.
Moments TET_RESINT(cplx z1, cplx E10, const std::array<cplx, 3>& D, cplx z2, cplx E20, const std::array<cplx, 3>& F,
                   double tol2, double tolp, double eps, char method, int& kase, int& status,
                   bool* unchecked = nullptr);

}  // namespace anatetra
