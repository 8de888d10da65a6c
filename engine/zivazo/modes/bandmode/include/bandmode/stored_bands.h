#pragma once
// The stored-band step of the LMTO band pass: when a task file names an
// ENRFILE, the band energies of panel 1's mesh for weights come from it
// (BND_GETENR) instead of a pass over that mesh.

#include "bandmode/band_pass_work.h"
#include "bandmode/zivazo_mode.h"
#include "bands/enrfile_reader.h"

#include <string_view>

namespace bandmode {

// The crystal's side of BND_GETENR's settings (the task's file name, the
// atoms, sorts, spins, orbital cut-offs and the tail-energy count), with
// nband1 bands of panel 1; enrmode is 2 only when the task names a file.
bands::EnrRun stored_bands_settings(const BandModeRun& d, std::string_view project, int nband1);

// BND_GETENR on the run's settings: nothing unless the task's "enrfile"
// names a file; otherwise the stored energies fill EBNDW and EBNDJW of panel
// 1 at every point of the mesh for weights, or the run stops with the
// reader's message.
void read_stored_bands(const BandModeRun& d, std::string_view project, BandPassWork& work);

}  // namespace bandmode
