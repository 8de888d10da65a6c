#pragma once
// The settings of the Green-function task that both older loops share: the
// sorts, the chemical potential, GRFFILE's energy mesh and the k-meshes.
// The principal numbers of the channels are the caller's (the LMTO and the
// tight-binding basis name them differently).

#include "control/band_files.h"
#include "dmft_pass/grf_pass.h"

namespace devuzu6 {

// Stops in `routine` when GRFFILE's control section gave no energies.
GrfSettings grf_task_settings(const OlderBandRun& d, double efermi, const char* routine);

}  // namespace devuzu6
