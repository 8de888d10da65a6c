#pragma once
// The qmc run mode: a correlated shell in a semicircular bath solved by the
// Hirsch-Fye QMC solver run of QMCFILE's method.

#include "runcontrol/run_state.h"

namespace qmc_fits {

// QMC_CTRLINF: INPINFO and RUNMODE folded and squeezed; INPINFO may name
// only the kind qmc, RUNMODE only out, qms and grf, joined by "+".  Returns
// whether INPINFO names qmc.
bool QMC_CTRLINF(zivazo::RunState& run);

// The mode driver: set-up (control lines, QMCFILE, files of the mode), the
// solver run of the method's family, and the closing heading "<QMC> stopped".
void QMC_DRIVER(zivazo::RunState& run);

}  // namespace qmc_fits
