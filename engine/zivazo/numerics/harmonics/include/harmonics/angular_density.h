#pragma once
// A diagnostic table of the charge and magnetisation direction that one l
// block of a spin-resolved local density matrix gives in each direction of a
// 41 x 41 grid (theta = i pi/40, phi = j 2pi/40, theta slowest).

#include "harmonics/lblock.h"

#include <ostream>
#include <span>

namespace harmonics {

// dm(ndm, nsdm, nsp, nsc): first index the l-blocked element, second the
// site isel, third the spin s, fourth the kind (1: block (s,s), 2: block
// (s, nsp+1-s)).  Writes four header records and 1681 records of six E12.5
// fields (theta and phi in degrees, charge, polar angle and azimuth of the
// magnetisation in degrees, its length) to `out`.  A non-real charge or
// magnetisation component (|Im| > 1e-7) is reported on the engine's output.
void LIB_ANGDENS(int l, int isel, std::span<const cplx> dm, int ndm, int nsdm, int nsp, int nsc, std::ostream& out);

}  // namespace harmonics
