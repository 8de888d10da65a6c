#pragma once
// BND_FTBSCF: the loop of the band mode for the tight-binding method.  It
// runs the bands of the HOPFILE model at the run levels struc and bands
// (one iteration, ending "No SCF Loop"), or turns the model into hopping
// integrals when the run writes the hopping file.

#include "bandmode/zivazo_mode.h"
#include "tbmodel/ftb_run.h"

namespace bands {
struct WriterStructure;
}

namespace bandmode {

[[noreturn]] void BND_FTBSCF(zivazo::RunState& run, BandModeRun& data);

// The settings of the tight-binding band step from the run's set-up (also
// those of the floquet mode's tight-binding step).
tbmodel::FtbSettings ftb_step_settings(zivazo::RunState& run, const BandModeRun& d, const bands::WriterStructure& ws);

}  // namespace bandmode
