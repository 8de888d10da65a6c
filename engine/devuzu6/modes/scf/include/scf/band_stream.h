#pragma once
// The older engine's band stream after its control lines: SCF_SETUP (the
// input checks, then the fifteen set-up steps through the step gate) and
// the self-consistency loop the INIFILE's fulpot chooses.

#include "bandmode/zivazo_mode.h"
#include "control/band_files.h"
#include "control/older_files.h"
#include "runcontrol/run_state.h"
#include "scf/scf_loops.h"
#include "setup/older_setup.h"

namespace devuzu6 {

// The input checks of the band stream (INIFILE, STRFILE, file rules,
// cross-checks and the settings listing), the structure listing and the
// closing report's data, then each step offered to the step gate in its
// fixed order, a step that runs between its "started" and "finished" lines.
void SCF_SETUP(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d, const bandmode::SetupSteps& steps);

// The loops' steps of this build on the run's set-up (with what the older
// readers left in `input`, whose local matrices the correlated steps
// update); a step whose routines this build lacks ends the run saying so.
FtbLoopSteps ftb_loop_steps(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input);
LmtLoopSteps lmt_loop_steps(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input);

// SCF_SETUP with the older set-up steps, then the tight-binding loop for
// fulpot 0 or the LMTO loop for 1 and 2; returns for any other code.
void BAND_SETUP_AND_LOOPS(zivazo::RunState& run, OlderTables& tables);

}  // namespace devuzu6
