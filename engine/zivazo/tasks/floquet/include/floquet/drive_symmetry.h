#pragma once
// The symmetry a periodic drive leaves to the crystal.  The vector potential
// A(t) = vp1 sin(wt) + vp2 sin(wt + phivec) is Im(a e^{iwt}) with the complex
// amplitude a = vp1 + vp2 e^{i phivec}, the magnetic field likewise with
// b = mf1 + mf2 e^{i phimag}.  An operation with rotation R takes the drive
// into itself delayed by tau when R a = e^{i w tau} a and det(R) R b =
// e^{i w tau} b (the field is an axial vector) with one delay for both; a
// delay only relabels the time origin, so the quasi-energies at R k are
// those at k and the central-zone characters are rotated as in the static
// crystal.  A linear drive keeps the inversion (a half-period delay), a
// circular drive in a plane keeps the rotations about its normal.

#include "kmesh/group_ops.h"

#include <vector>

namespace zivazo {
struct FloquetSettings;
}

namespace floquet {

// True when FLOFILE gives any field at all.
bool is_driven(const zivazo::FloquetSettings& flo);

// The operations (from 1, in the order of `ops`) that keep the drive.
// Every operation does without a field.
std::vector<int> drive_operations(const kmesh::GroupOps& ops, const zivazo::FloquetSettings& flo);

}  // namespace floquet
