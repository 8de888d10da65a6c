#pragma once
// Rotation matrices of one rotation: the block of the spherical harmonics of
// one orbital moment and the spin-1/2 matrix.  A rotation is the active
// rotation by `phi` about `axis` (right-hand rule; any length; the zero
// vector counts as the z axis): block element (m1, m2) = <l m1| exp(-i phi n.L)
// |l m2> in the Condon-Shortley basis, spin matrix exp(-i phi n.sigma/2) with
// index 1 spin up.  An axis along -z is a rotation about -z.
//
// Switches: |frot| <= 1e-10 turns the rotation off (unit matrices, the
// inversion ignored); |finv| > 1e-10 marks an improper element, the rotation
// followed by the inversion: the orbital block times (-1)^l and the spin
// matrix times i (the spin matrix the rotation tables give the inversion).

#include "harmonics/lblock.h"

#include <array>
#include <span>

namespace harmonics {

// Polar angle theta in [0, pi] and azimuth phi in (-pi, pi] of v; (0, 0)
// for a vector of length <= 1e-10 or along +z; pi, 0 along -z.
void LIB_POLANG(std::span<const double, 3> v, double& theta, double& phi);

// Writes block l of the l-blocked set rotl (at least lblock_length(l)
// elements; nlm is its declared length and only checked against that).
void LIB_LROTMAT(int l, std::span<const double, 3> axis, double phi, double finv, double frot,
                 std::span<cplx> rotl, int nlm);

// usp: 2 x 2 by columns.
void LIB_YROTMAT(std::span<const double, 3> axis, double phi, double finv, double frot, std::span<cplx, 4> usp);

}  // namespace harmonics
