#pragma once
// The steps of the flex mode's tight-binding pass on what the set-up left.

#include "flex/setchi.h"
#include "flexmode/chi_setup.h"
#include "runcontrol/run_state.h"

namespace flexmode {

// The SetChi step: SETCHI on the set-up's q list (NQPNT) and irreducible
// k-points of the first panel (NKIRR), after the exchange tasks' check of
// two spin channels.  The per-q scratch names lie in the scratch folder
// under the case name.  The record work of a file set-up run (task code 2)
// is not built yet: such a run stops, naming the routine, after the names
// and checks.
flex::SetchiResult set_chi(zivazo::RunState& run, const FlexRun& f);

}  // namespace flexmode
