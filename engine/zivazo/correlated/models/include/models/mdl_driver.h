#pragma once
// The models run mode: the control lines, MDLFILE and the run's files, the
// model loop of the method, its occupations and closing report.

#include "runcontrol/run_state.h"

namespace models {

// MDL_DRIVER.  Ends the run through its closing heading: normally, or with
// the not-converged status when the loop used all its passes.
void MDL_DRIVER(zivazo::RunState& run);

}  // namespace models
