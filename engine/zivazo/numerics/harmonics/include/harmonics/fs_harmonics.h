#pragma once
// Fermi-surface harmonics: small sets of real functions of a k vector (or a
// direction) up to moment lwav by which k-space sums are resolved into
// symmetry channels, and their transformation matrices under the operations
// of the crystal's point group.
//
// Kinds: 1 tight-binding harmonics of the simple-cubic lattice (lwav <= 2),
// 2 of the hexagonal lattice (lwav <= 2), 3 and 4 cubic harmonics of the
// direction, 5 cubic harmonics times |k|^l; any other kind gives zeros.
// harm(0) is an extra invariant function, harm(1 + l^2 + (m+l)) function m of
// moment l.

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"

#include <span>

namespace harmonics {

// harm needs (lwav+1)^2 + 1 elements.  Kinds 1 and 2 with lwav > 2 stop with
// "<LIB_TBHARM>:: LWAV.GT.2 NOT READY".
void LIB_TBHARM(double kx, double ky, double kz, std::span<double> harm, double e0, int lwav, int itype);

// Cubic harmonics of the unit vector (x, y, z) at yc(l^2 + (m+l)), l <= 3;
// moments above 3 are zero.  yc needs (lwav+1)^2 elements.
void LIB_CUBYLM(double x, double y, double z, std::span<cplx> yc, int lwav);

// tmat(0:nlb, 48), nlb = lblock_length(lwav), one column per rotation-table
// entry: element 0 the factor of harm(0), then an l-blocked matrix with
//   sum_n tmat(l; m, n) f_n(k) = f_m(k'),
// where k' is k rotated by LIB_ROTVEC (mode 2) with the l = 1 block of the
// entry's Wigner matrix.  irgrp lists the rotation-table entry of each
// element of the crystal's group (its size is the group's order).  Kinds 1
// and 2 fit the matrices through seven test vectors, kinds 3 to 5 take them
// from the Wigner matrices; entries are then snapped to 0, +-1/2, +-1, +-3/2
// within 1e-5, and a self-test at (0.1, 0.2, 0.3) reports
// "Error in Rotational Matrix!" on the engine's output for a matrix that
// does not reproduce the rotated harmonics.
void LIB_TBTRANSCUB(std::span<cplx> tmat, int lwav, int itype, const RotationData& rotations, std::span<const int> irgrp);

}  // namespace harmonics
