#include "phononmode/phonon_driver.h"

#include "phononmode/phonon_response.h"
#include "phonons/phonon_mode.h"

#include "runcontrol/run_state.h"

namespace phononmode {

void PHONON_DRIVER(zivazo::RunState& run) {
    phonons::PhononRun d;
    phonons::PHN_SETUP(run, d);
    PhononResponseValues v;
    v.QVEC = d.control.QVEC;
    v.OMEGAHI = d.control.OMEGAHI;
    v.niter = d.lrt.niter1;
    v.MODE = d.control.MODE;
    // The pieces of the pass (PHN_DELBND), the DynMat step and the band
    // terms that join them (phonon_ptb::DynamicalBandTerms) are built; the
    // ground state of the run and the response files they work on are not
    // bound to this run yet, so the sequence stops before its first step,
    // naming every step it lacks.
    PhononResponseSteps steps;
    PHN_RESPONSE(run, v, steps);
}

}  // namespace phononmode
