#pragma once
// The hopping file of an LMTO band pass (RUNMODE "hpp"): the valence
// panel's Hamiltonian and overlap at every k-point of its list folded into
// real-space hoppings between the orbitals of HOPFILE's tight-binding basis,
// written as the hopping file at the last point.

#include "bandmode/band_pass_work.h"
#include "bandmode/zivazo_mode.h"

#include "settings/hop_output.h"
#include "tbmodel/real_space_hoppings.h"

#include <functional>

namespace bandmode {

// What GETHTB takes of the run, whichever bands it folds: the method and
// representation, the clusters, the sorts and the space group (the k-points,
// the model and the writer are the caller's).
tbmodel::HoppingInputs hopping_inputs(const BandModeRun& data);
// The orbital labels of the hopping file's lines.
zivazo::WriorbContext hopping_writer(const BandModeRun& data);

// The step to call after the matrices of k-point k of panel p are made and
// before they are solved; empty when the run writes no hopping file.  A run
// that asks for the file without HOPFILE's basis stops here.
std::function<void(int k, int p)> lmto_hoppings(zivazo::RunState& run, BandModeRun& data, BandPassWork& work);

}  // namespace bandmode
