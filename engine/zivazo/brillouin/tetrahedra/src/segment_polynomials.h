#pragma once
// The occupation weight of each corner of a unit tetrahedron, as a function
// of the level, is a polynomial of degree 4 on each interval between
// consecutive corner energies.  These helpers build those polynomials in a
// scaled variable t (level = origin + scale * t), so that callers can read
// values and derivatives off the coefficients or integrate them against
// Fermi-function moments.

#include <array>

namespace tetrahedra::detail {

using Poly4 = std::array<double, 5>;  // c0 + c1 t + ... + c4 t^4
using Poly1 = std::array<double, 2>;  // c0 + c1 t: the value and slope at t = 0

// Sorted energies e[0] <= e[1] <= e[2] <= e[3].  segment 0: [e0, e1],
// 1: [e1, e2], 2: [e2, e3].  Result: W of the corners of e[0..3] (in sorted
// order) for unit volume.  The segment's own width and the divisors it uses
// must not vanish.
std::array<Poly4, 4> occupation_polynomials(const std::array<double, 4>& e, int segment, double origin,
                                            double scale);

// The same polynomials cut after the linear term, which is all a caller
// needs that reads them at t = 0: the coefficients kept are computed by the
// same operations as in the full form and agree with them bit for bit.
std::array<Poly1, 4> occupation_slopes(const std::array<double, 4>& e, int segment, double origin, double scale);

double evaluate(const Poly4& p, double t);
double derivative(const Poly4& p, double t);

}  // namespace tetrahedra::detail
