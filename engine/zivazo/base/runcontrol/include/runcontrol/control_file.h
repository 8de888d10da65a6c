#pragma once
// VEKINP: the control file (or the terminal) and its three lines.

#include "runcontrol/run_state.h"

#include <string>

namespace zivazo {

// Opens the control file on INPUT_UNIT (unless the name is "terminal"),
// prints the start banner, and reads the project string (blanks removed),
// INPINFO and RUNMODE.  Stops the run when the control file is missing, the
// project string is blank or too long, or the input ends early.
void VEKINP(RunState& run);

// Where the three lines came from, for a message about one of them:
// "control file NAME", or "the terminal".
std::string control_source(const RunState& run);

}  // namespace zivazo
