#pragma once
// The flex mode's driver (run keyword "flex:").

#include "runcontrol/run_state.h"

namespace flexmode {

// CHI_SETUP, then the pass of the INIFILE method: the tight-binding pass
// FLX_FTBSCF for the tight-binding method, the LMTO pass FLX_LMTSCF for
// the LMTO methods.  Any other method returns (the run ends without the
// stop line, as in the other mode drivers).
void FLEX_DRIVER(zivazo::RunState& run);

}  // namespace flexmode
