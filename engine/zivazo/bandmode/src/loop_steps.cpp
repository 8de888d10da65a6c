/*
 * Builds the table of steps that the self-consistency loop calls. Only the two structure-constant
 * steps do work; the others end the run with a message naming the step, so an unsupported path
 * stops when it is reached and not when the table is built.
 */
#include "bandmode/loop_steps.h"

#include "bandmode/setup_structure_constants.h"
#include "engine/run_stop.h"

#include <string>

namespace bandmode {

namespace {

[[noreturn]] void not_available(std::string_view what) {
    engine::TERMINATE(std::string(what) + " is not available in this build.");
}

std::function<void()> missing(std::string_view what) {
    // The view is captured without copying its text, so callers must pass a string that lives on,
    // such as a literal.
    return [what] { not_available(what); };
}

}  // namespace

LmtLoopSteps band_loop_steps(zivazo::RunState& run, BandModeRun& data) {
    LmtLoopSteps s;
    s.strmsh = [&run, &data] { make_structure_constants(run, data); };
    s.scrcon = [&run, &data] { make_screened_constants(run, data); };
    s.ldiagavg_setup = missing("The local-matrix averaging SCF_LDIAGAVG");
    s.read_density = [](int) { not_available("The density read-back RHOFILES of the loop"); };
    s.full_pot = missing("The potential step FullPOT");
    s.bands = missing("The band pass BND_BANDS");
    // The task and correlated steps have nothing to do here: their task
    // files and HUBFILE are refused at set-up in this build.
    s.full_rho = missing("The density step FullRHO");
    s.ren_cor = missing("The core renormalisation RenCOR");
    s.response = [](int) { not_available("The response step BND_RESPONSE"); };
    s.write_potential = missing("The potential write-back POTFILES");
    // The return type is spelled out because a body without a return statement would give void,
    // which does not fit a step that yields bool.
    s.energy = [] () -> bool { not_available("The Energy step BND_ENERGY"); };
    s.mix = [](int, bool) -> bool { not_available("The density mixing MIXROB"); };
    s.write_density = missing("The density write-back RHOFILES");
    return s;
}

}  // namespace bandmode
