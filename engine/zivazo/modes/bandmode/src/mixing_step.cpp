/*
 * Runs density mixing through MIXROB, with mode 1 in the start call and mode 2 in the step, and
 * lets a large energy change overrule a converged density. Both calls work on the density arrays
 * through a view.
 */
#include "bandmode/mixing_step.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "scfsetup/density_view.h"

#include <algorithm>
#include <cmath>

namespace bandmode {

namespace {

template <class Values>
bool all_finite(const Values& v) {
    for (const auto& x : v)
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
    return true;
}

}  // namespace

void mix_start(int it, MixingStep& m, density::DensityArrays& d) {
    m.mixer->MIXROB(it, 1, m.lbroy, scfsetup::density_view(d), m.poll);
}

bool mix_density(int it, MixingStep& m, density::DensityArrays& d) {
    // Checked before MIXROB, so a NaN or infinity never enters the mixing.
    if (!all_finite(d.RHO_MT.data()) || !all_finite(d.RHO_PW.data()))
        engine::TERMINATE("The new density of the mixing step is not finite.");
    m.mixer->MIXROB(it, 2, m.lbroy, scfsetup::density_view(d), m.poll);
    // Set after the call, so the readback gets the current lbroy.
    m.readback.lbroy = m.lbroy;
    return RHO_READMIX(it, d, m.readback, *m.state, *m.log, m.log_is_standard_output);
}

bool density_test_with_energy(bool density_converged, double change, double epstot) {
    // A large epstot loosens the bound, but kEnergyJump stays its floor.
    const double bound = std::max(kEnergyJump, epstot);
    // Can only withdraw convergence, never grant it.
    if (!density_converged || !(std::abs(change) > bound)) return density_converged;
    engine::write_line(" The density residual is small, but the total energy changed by" +
                       kernels::format_E(change, 14, 6) + " Ry in this iteration");
    engine::write_line(" (more than" + kernels::format_E(bound, 11, 3) + " Ry): no convergence.");
    return false;
}

}  // namespace bandmode
