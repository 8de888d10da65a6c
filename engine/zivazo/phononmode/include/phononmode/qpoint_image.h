#pragma once
// The representative of a phonon wave vector that the response pass works
// at.  A displacement pattern at q + G is the pattern at q (the Bloch sums
// carry lattice phases only), but the pass expands the envelopes at k + q
// and the first-order densities and potentials at q + G_i on the run's
// plane waves G_i, ordered by |G_i| and cut by count: those sets are spheres
// about k + q and q, so a long representative leaves out waves near the
// origin that the ground state's states at the reduced k-points hold.  At
// q = (1,1,1) 2 pi / a, a translation of the one-atom aluminium cell, that
// gave -2e-3 Ry/bohr^2 where Gamma gives 1e-5.

#include <array>

namespace phononmode {

using Vec3 = std::array<double, 3>;

// The shortest of q + G over the reciprocal lattice spanned by b[0..2]
// (q and b Cartesian, in one unit).  q itself is kept unless an image is
// shorter by more than 1e-8 of |b|, so points on the zone boundary (X, L,
// W as typed) stay as they are; of equally short images the first found
// (n1, n2, n3 ascending from -2) wins.
Vec3 shortest_qpoint(const Vec3& q, const std::array<Vec3, 3>& b);

}  // namespace phononmode
