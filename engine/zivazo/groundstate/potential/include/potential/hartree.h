#pragma once
// The electrostatic (Hartree) potential of the electrons, in Ry: inside the
// spheres from the radial Poisson equation per (l, m) component plus the
// homogeneous solution (r/S)^l with the boundary amplitudes of QLM, in the
// interstitial 8π ρ(G)/G².  The same for every spin.

#include "density/multipoles.h"
#include "density/representation.h"
#include "lattice/vec3.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <vector>

namespace potential {

using density::cplx;

struct HartreeInputs {
    const density::Layout* layout = nullptr;
    const density::SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    std::vector<double> SMT;  // per sort
    double FILL = 0.0, ZVTOT = 0.0, VCELL = 1.0;
    double PAR = 1.0;
    std::vector<lattice::Vec3> GPLW;  // 0..NPLW, units of 2π/PAR
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
};

// POT_HARTREEMT: adds to block 0 of V_MT.
void POT_HARTREEMT(const HartreeInputs& in, const density::DensityArrays& d, const density::Moments& m,
                   density::PotentialArrays& p);
// POT_HARTREEG: overwrites block 0 of V_PW; nothing without plane waves.
void POT_HARTREEG(const HartreeInputs& in, const density::DensityArrays& d, density::PotentialArrays& p);

}  // namespace potential
