#pragma once
// The functional at one point with gradient corrections, for the potential
// (mode 1) or the energy per electron (mode 2).

#include "xc/functionals.h"

namespace potential {

// Mode 2 reads the energies alone: the potentials' terms are not formed.
inline xc::XcValues gradient_point_values(const xc::SpinDensities& point, int ilda, int igga, int mode) {
    if (mode != 2) return xc::EXCVXC(point, ilda, igga);
    const xc::XcEnergies e = xc::energies_per_particle(point, ilda, igga);
    xc::XcValues v;
    v.exc_up = e.exc_up;
    v.exc_dn = e.exc_dn;
    return v;
}

}  // namespace potential
