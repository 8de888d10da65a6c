/*
 * Runs the valence and core density steps in a fixed order and calls TERMINATE when the sphere
 * density holds a NaN or an infinity. The valence step gathers the forces and the renormalisation
 * into its result. Its optional hooks run only when set.
 */
#include "bandmode/density_steps.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace bandmode {

namespace {

bool finite(const density::SphereField& f) {
    for (const auto& x : f.data())
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
    return true;
}

void require_finite_density(const density::DensityArrays& d, std::string_view step) {
    if (!finite(d.RHO_MT)) engine::TERMINATE("The step " + std::string(step) + " produced a non-finite density.");
}

}  // namespace

FullRhoResult full_rho_step(const FullRhoInputs& in, const density::PotentialArrays& p, density::DensityArrays& d) {
    FullRhoResult r;
    density::RHOFULL(in.valence, d);
    r.pulay = density::RHODOT(in.valence, p, in.frcpul);
    if (in.orbital_moments) in.orbital_moments();
    if (in.spin_orbit_energy) in.spin_orbit_energy();
    // Checked before RENROV, so that a bad density is caught ahead of the renormalisation. Only
    // the sphere part is tested.
    require_finite_density(d, "FullRHO");
    r.renormalisation = density::RENROV(in.renorm, d);
    if (in.correlated) in.correlated();
    return r;
}

void ren_cor_step(const density::CoreInputs& in, const density::PotentialArrays& p, density::DensityArrays& d) {
    density::RENCOR(in, p, d);
    require_finite_density(d, "RenCOR");
}

}  // namespace bandmode
