#include "phononmode/phonon_driver.h"

#include "phononmode/phonon_response.h"
#include "phononmode/phonon_setup.h"

#include "runcontrol/run_state.h"

namespace phononmode {

void PHONON_DRIVER(zivazo::RunState& run) {
    PhononModeRun p;
    PHN_SETUP(run, p);
    PhononResponseValues v;
    v.QVEC = p.control.QVEC;
    v.OMEGAHI = p.control.OMEGAHI;
    v.niter = p.d.lrt.niter1;
    v.MODE = p.control.MODE;
    // The pieces of the pass (PHN_DELBND), the DynMat step and the band
    // terms that join them (phonon_ptb::DynamicalBandTerms) are built; the
    // ground state of the run and the response files they work on are not
    // bound to this run yet, so the sequence stops before its first step,
    // naming every step it lacks.
    PhononResponseSteps steps;
    PHN_RESPONSE(run, v, steps);
}

}  // namespace phononmode
