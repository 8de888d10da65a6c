/*
 * Runs the energy steps of one iteration through optional callbacks in a fixed order, collects the
 * results in an EnergyTerms and returns the verdict of TotalEnergyTest::check. A missing action is
 * skipped and a missing term counts as 0.
 */
#include "bandmode/energy_step.h"

namespace bandmode {

namespace {

void act(const std::function<void()>& f) {
    if (f) f();
}
double term(const std::function<double()>& f) { return f ? f() : 0.0; }

}  // namespace

bool BND_ENERGY(const EnergyStepWork& w, TotalEnergyTest& test, std::ostream& log, bool log_is_standard_output,
                EnergyTerms* terms) {
    act(w.check_abort);
    EnergyTerms e;
    e.band = term(w.band);
    e.core = term(w.core);
    act(w.read_potential);
    e.potential = term(w.potential);
    act(w.potential_forces);
    act(w.clear_potential);
    e.coulomb = term(w.coulomb);
    act(w.coulomb_forces);
    act(w.clear_potential);
    e.xc = term(w.xc);
    act(w.xc_forces);
    act(w.release_potential);
    e.hubbard = term(w.hubbard);
    e.dmft = term(w.dmft);
    // Stored ahead of the check, which can stop the run on a non-finite term.
    if (terms) *terms = e;
    return test.check(e, log, log_is_standard_output);
}

}  // namespace bandmode
