#pragma once
// The stored-band step of the LMTO band pass: when a task file names an
// ENRFILE, the band energies of panel 1's mesh for weights come from it
// (BND_GETENR) instead of a pass over that mesh.

#include "bandmode/band_pass_work.h"
#include "bandmode/zivazo_mode.h"

#include <string_view>

namespace bandmode {

// BND_GETENR on the run's settings: nothing unless the task's "enrfile"
// names a file; otherwise the stored energies fill EBNDW and EBNDJW of panel
// 1 at every point of the mesh for weights, or the run stops with the
// reader's message.
void read_stored_bands(const BandModeRun& d, std::string_view project, BandPassWork& work);

}  // namespace bandmode
