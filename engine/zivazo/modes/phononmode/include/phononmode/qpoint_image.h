#pragma once
// The representative of a phonon wave vector that the response pass works
// at.  A displacement pattern at q + G is the pattern at q (the Bloch sums
// carry lattice phases only), but the pass builds its plane-wave pieces
// about the q it is given: the envelopes of the states at k + q on the waves
// k' + q + G_i inside the Taylor sphere and their Taylor tails about q + G_i
// beyond it, the first-order fields at q + G_i, with the run's list G_i
// ordered by |G_i| and cut by count.  The ground state makes the same split
// about the shortest image of each k-point and about G_i.  With a long
// representative the two differ: at q = (1,1,1) 2 pi / a, a translation of
// the one-atom aluminium cell (8^3 k), the first formula was -2.1e-3
// Ry/bohr^2 where Gamma gives 1e-5; -2.0e-4 on the diagonal (-3.3e-4 off
// it) without the Taylor terms, and -2.2e-3 again with twice the envelope
// waves (EpsG 0.005), so most of it is the Taylor split.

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
