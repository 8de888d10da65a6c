#pragma once
// The starting-density step of the band-mode set-up: a density built from
// free atoms when the run has no stored one yet, then the stored density
// read, mapped onto the current structure and copied to the run's density
// file.

#include "bandmode/zivazo_mode.h"
#include "density/density_file.h"

namespace bandmode {

// MAKESCF, then READSCF; nothing for the tight-binding methods.
void make_starting_density(zivazo::RunState& run, BandModeRun& d);

// The run's structure, plane waves and linearisation as its density file
// carries them: what a density read back in the loop is checked against.
density::DensityFileContent run_density_frame(const BandModeRun& d);

}  // namespace bandmode
