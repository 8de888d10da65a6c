#include "phononmode/phonon_driver.h"

#include "phonons/phonon_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"

namespace phononmode {

void PHONON_DRIVER(zivazo::RunState& run) {
    phonons::PhononRun d;
    phonons::PHN_SETUP(run, d);
    // The pass's own pieces (PHN_DELBND), the DynMat step and the band terms
    // that join them (phonon_ptb::DynamicalBandTerms) are built, and this is
    // where they are bound to one another; the response loop that gives the
    // pass its first-order densities (and runs DelPot and ScrPot) is not.
    engine::TERMINATE(
        "The phonon response pass is not available in this build; missing: the response loop (BND_RESPONSE) that "
        "gives the pass its first-order densities.");
}

}  // namespace phononmode
