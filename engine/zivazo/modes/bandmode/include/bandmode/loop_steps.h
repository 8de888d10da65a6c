#pragma once
// The work of each step of the band mode's LMTO loop, bound to one run.

#include "bandmode/lmto_loop.h"
#include "bandmode/zivazo_mode.h"

namespace bandmode {

// The loop steps of this build for the LMTO methods.
LmtLoopSteps band_loop_steps(zivazo::RunState& run, BandModeRun& data);

}  // namespace bandmode
