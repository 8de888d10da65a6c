#pragma once
// The moment weights of 1/((z1 - E1)(z2 - E2)) over a tetrahedron by an
// adaptive integral over a Feynman parameter of the square of one resolvent,
// each square in closed form by the single-resolvent kernel (about 1e-8
// relative).  The oracle of the closed form in the tests and the bench; no
// run uses it.

#include "anatetra/analytic_weights.h"

namespace anatetra::detail {

Moments feynman_weights(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2, double tol);

}  // namespace anatetra::detail
