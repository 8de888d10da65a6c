#pragma once
// Carries the spin structure of one orbital block of a spin-resolved
// l-blocked set from one spin quantisation axis to another, in place.  Only
// the spin components of each orbital element mix; orbital indices do not.

#include "harmonics/lblock.h"

#include <span>

namespace harmonics {

// With (theta1, phi1), (theta2, phi2) the polar angles of ax1 and ax2 and
// V = Rz(-phi1) Ry(theta2 - theta1) Rz(phi2), the element's spin matrix
// P = [[M1, -M3/sqrt2], [M4/sqrt2, M2]] (M1 up-up, M2 down-down, M3 up-down,
// M4 down-up) becomes V P V^H.  Stored components q = s + nsp(k-1) take the
// part of this map that reaches them from the stored components: with
// nsp = 2, nsc = 1 the two spin-diagonal components mix as
// [[c^2, s^2], [s^2, c^2]] (c, s of (theta2 - theta1)/2), so antiparallel
// axes exchange them.  Nothing changes unless nsp = 2 or nsc = 2, for an axis
// with |x| + |y| + |z| <= 1e-5, or for axes equal within 1e-5.
void LIB_LBLKTRANS(std::span<cplx> amat, int l, int nlm, int nsp, int nsc, std::span<const double, 3> ax1,
                   std::span<const double, 3> ax2);

}  // namespace harmonics
