#pragma once
// Renormalisation of the new valence density to the valence charge of the
// cell: the charge in the spheres and in the interstitial is integrated,
// every stored component is scaled by target / found, and the three numbers
// are reported.

#include "density/representation.h"
#include "scfsetup/radial_meshes.h"
#include "scfsetup/step_function.h"

#include <functional>
#include <string>
#include <vector>

namespace density {

// The step function's integrals LIB_PHASES at the plane waves 0..n, the same
// at every iteration of a run: kept with the spheres and waves they were
// made of, and made anew when either differs.
class StepPhases {
public:
    const std::vector<cplx>& of(const scfsetup::SphereSet& s, const std::vector<lattice::Vec3>& g, int n);

private:
    scfsetup::SphereSet spheres_;
    std::vector<lattice::Vec3> waves_;
    std::vector<cplx> theta_;
    bool ready_ = false;
};

struct RenormInputs {
    const Layout* layout = nullptr;
    const SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    std::vector<double> ZNUC, ZCOR, SMT, SASA;  // per sort
    double FILL = 0.0, ZVTOT = 0.0, ZSEMPAN = 0.0;
    int METHOD = 2;                             // 1 atomic spheres, 2 plane waves
    const scfsetup::SphereSet* spheres = nullptr;      // plane-wave method
    std::vector<lattice::Vec3> GPLW;                   // 0..NPLW
    StepPhases* phases = nullptr;                      // kept between calls (may be null)
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
    // The electrons the band pass found in each energy panel (panel 1 the
    // valence panel), for the message of a density far from its charge.
    std::vector<double> panel_charges;
    // The Fermi level held at chem (kfrm = keep) rather than found from the
    // count: the stop then names the pair that gave the count, in the file
    // that holds it (INIFILE for the band pass, HUBFILE for a DMFT step).
    bool fermi_kept = false;
    double chem = 0.0;
    std::string kept_in = "INIFILE";
};

// RENROV: returns the factor applied (RENFAC_VAL).  A valence charge of
// magnitude 1e-10 or less, or one that is not a number, stops the run; so
// does a factor outside 0.9..1.1: the density then lacks (or has extra)
// electrons that scaling would only hide, such as a panel's bands that were
// never summed.  The message names the charge of every panel.
double RENROV(const RenormInputs& in, DensityArrays& d);

}  // namespace density
