#pragma once
// The mixer's view of the density subsystem's arrays.  It stands apart from
// the mixer so that the set-up tables, which the density subsystem builds
// on, do not depend on it in turn.

#include "density/representation.h"
#include "scfsetup/density_mixer.h"

namespace scfsetup {

// The view of the run's density arrays (the same layout).
inline DensityView density_view(density::DensityArrays& d) {
    DensityView v;
    v.nradmax = d.RHO_MT.nradmax();
    v.nlmc = d.RHO_MT.nlmc();
    v.natom = d.RHO_MT.natom();
    v.nspin = d.RHO_MT.nspin();
    v.norbs = d.RHO_MT.norbs();
    v.nplw = d.RHO_PW.allocated() ? d.RHO_PW.nplw() : -1;
    v.rho_mt = d.RHO_MT.data();
    v.rho_pw = d.RHO_PW.data();
    return v;
}

}  // namespace scfsetup
