/*
 * Builds the potential arrays in place from the density and its moments through a fixed sequence
 * of calls, stops the run on a non-finite result, and returns the potential zero.
 */
#include "bandmode/potential_step.h"

#include "bandmode/test_hooks.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace bandmode {

namespace {

// std::real and std::imag take plain real numbers as well as complex ones, so one template serves
// both kinds of array; an empty array counts as finite.
template <class Values>
bool all_finite(const Values& v) {
    for (const auto& x : v)
        if (!std::isfinite(std::real(x)) || !std::isfinite(std::imag(x))) return false;
    return true;
}

}  // namespace

potential::PotentialZero full_pot_step(const FullPotInputs& in, density::DensityArrays& d, const density::Moments& m,
                                       density::PotentialArrays& p) {
    potential::POT_HARTREEMT(in.hartree, d, m, p);
    potential::VEXCH(in.sphere_xc, d, p, 1);
    potential::POT_HARTREEG(in.hartree, d, p);
    potential::MULTFTR_POT(in.plane_wave_xc, d, p, 1);
    // The optional hook gets p after the four calls above and before the zero is computed, so
    // whatever it changes in p reaches FULLPOT_AUX3.
    if (const auto& applied = test_hooks().applied_potential) applied(in.completion, p);
    const potential::PotentialZero zero = potential::FULLPOT_AUX3(in.completion, p, d);
    potential::FULLPOT_AUX2(in.completion, p);
    // A non-finite potential would pass unnoticed through the band pass into
    // the density; stop before the report prints it.
    if (!std::isfinite(zero.VAVSPH) || !std::isfinite(zero.VAVINT) || !all_finite(p.V_MT.data()) ||
        !all_finite(p.V_PW.data()) || !all_finite(p.VTH_PW.data()) || !all_finite(p.VSPH_POT.data()))
        engine::TERMINATE("The step FullPOT produced a non-finite potential.");
    potential::FULLPOT_AUX1(in.report, d, p, m, zero);
    // Skipped when unset; it runs after the finiteness check and the report, and cannot alter the
    // zero returned below.
    if (in.correlated) in.correlated();
    return zero;
}

}  // namespace bandmode
