#pragma once
// The density steps of the LMTO loop after the band pass: "FullRHO" (the
// valence density in the spheres from the band sums, its energy derivative
// for the Pulay forces, the orbital moments, the spin-orbit energy and the
// local occupations, the renormalisation to the valence charge) and
// "RenCOR" (the core density of the iteration's potential added to it).

#include "density/core_density.h"
#include "density/valence_density.h"
#include "density/valence_renorm.h"

#include <functional>

namespace bandmode {

struct FullRhoInputs {
    density::ValenceInputs valence;
    int frcpul = 0;                          // Pulay forces: 0 off
    density::RenormInputs renorm;
    // The band-mode pieces between the two density routines; empty ones do
    // nothing.
    std::function<void()> orbital_moments;   // ORBMAG
    std::function<void()> spin_orbit_energy; // FULLRHO_AUX1
    std::function<void()> correlated;        // FULLRHO_AUX2
};

struct FullRhoResult {
    density::PulayTable pulay;
    double renormalisation = 1.0;            // valence target over the charge the band sums gave
};

// A non-finite density stops the run naming the step, before the density
// reaches the renormalisation (and later the mixing and the density file).
FullRhoResult full_rho_step(const FullRhoInputs& in, const density::PotentialArrays& p, density::DensityArrays& d);

void ren_cor_step(const density::CoreInputs& in, const density::PotentialArrays& p, density::DensityArrays& d);

}  // namespace bandmode
