#pragma once
// BND_FTBSCF: the loop of the band mode for the tight-binding method.  It
// runs the bands of the HOPFILE model at the run levels struc and bands
// (one iteration, ending "No SCF Loop"), or turns the model into hopping
// integrals when the run writes the hopping file.

#include "bandmode/zivazo_mode.h"

namespace bandmode {

[[noreturn]] void BND_FTBSCF(zivazo::RunState& run, BandModeRun& data);

}  // namespace bandmode
