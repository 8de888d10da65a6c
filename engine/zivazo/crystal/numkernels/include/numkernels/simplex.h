#pragma once
// Helpers of the tetrahedron methods: barycentric weights of a point, and the
// regularisation of the complex corner values of a simplex before its
// logarithm/dilogarithm closed forms are evaluated.

#include <complex>
#include <span>

namespace numkernels {

using cplx = std::complex<double>;

// Weights of the corners r0..r3 (vert: three coordinates per corner, corner
// after corner) for the point pt; they sum to 1 and do not depend on the
// orientation of the corners.  A flat tetrahedron divides by zero.
void LIB_TETBARY(std::span<const double, 12> vert, std::span<const double, 3> pt, std::span<double, 4> wgt);

// Moves the corner values z (in place) off the real axis, away from the
// positive real axis and apart from one another by distinct multiples of eps:
// code '4' treats z[0..3] as the pairs (z0, z1), (z2, z3) and leaves z[4], z[5]
// alone; code '6' treats z[0..5] as the triples (z0, z1, z2), (z3, z4, z5);
// any other code changes nothing.  z must hold at least 4 (code '4') or 6
// (code '6') values.
void ANA_SIMPLEX(std::span<cplx> z, char code, double eps);

}  // namespace numkernels
