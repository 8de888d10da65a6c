#pragma once
// LMT_CHIRUN: the susceptibility task of the older engine's LMTO loop (its
// LmtChi step), when RUNMODE asks for chi.  On the bands and the
// coefficients of every band of the valence panel that this iteration's
// band pass left, LMTVEC gives each state's phi and phi-dot projections on
// the orbital channels; the weights, the band sums, the average over the
// little group of q and the listing are those of the tight-binding loop's
// task, with the four radial pairs of the two radial functions.

#include "bandmode/lmto_loop.h"
#include "control/band_files.h"
#include "runcontrol/run_state.h"
#include "setup/older_setup.h"

namespace devuzu6 {

// The channels the sums run over: those of HOPFILE's basis when the run
// read one, else every channel of the LMTO basis.
void LMT_CHIRUN(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, const bandmode::LmtLoopSteps& newer);

}  // namespace devuzu6
