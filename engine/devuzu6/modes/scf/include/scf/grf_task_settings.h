#pragma once
// The settings of the Green-function task that both older loops share: the
// sorts, the chemical potential, GRFFILE's energy mesh and the k-meshes;
// and the real-axis self-energy of lda+sgm that it and the odf task read.
// The principal numbers of the channels are the caller's (the LMTO and the
// tight-binding basis name them differently).

#include "control/band_files.h"
#include "dmft_pass/ftb_drivers.h"
#include "dmft_pass/grf_pass.h"
#include "hubinput/older_hub_state.h"

namespace devuzu6 {

// Stops in `routine` when GRFFILE's control section gave no energies.
GrfSettings grf_task_settings(const OlderBandRun& d, double efermi, const char* routine);

// An atom's l-blocked slice of a local set of HUBFILE.
impurity::AtomSlice local_set_slice(const PassSettings& p, const hub::LocalSet& set, int atom);

// The self-energy of lda+sgm at HUBFILE's real frequencies (wmse, sgmp);
// `hs` is kept by reference.
RealAxisSigma real_axis_sigma(const PassSettings& p, const hub::OlderHubState& hs);

}  // namespace devuzu6
