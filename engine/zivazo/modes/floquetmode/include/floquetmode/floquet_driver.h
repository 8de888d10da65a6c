#pragma once
// The floquet mode (run keyword "floquet:"): the quasi-energy bands of a
// crystal in a time-periodic field, from the FLOFILE drive.

#include "runcontrol/run_state.h"

namespace floquetmode {

// The driver of the floquet mode (MODE_CODE 9): FLO_SETUP, then the loop of
// the INIFILE method.
void FLOQUET_DRIVER(zivazo::RunState& run);

}  // namespace floquetmode
