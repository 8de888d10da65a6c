#pragma once
// The atoms run mode: one correlated shell solved by RATFILE's method.

#include "runcontrol/run_state.h"

namespace atoms_mode {

// The codes a control line of the mode may name.
struct AtomsControl {
    bool rat = false, shlIn = false, clsIn = false;                          // INPINFO
    bool out = false, rsc = false, shl = false, grf = false, ads = false, cls = false;  // RUNMODE
};

// RAT_CTRLINF: INPINFO (rat, shl, cls) and RUNMODE (out, rsc, shl, grf, ads,
// cls) folded and squeezed; anything else stops the run with the report of
// the faulty line.
AtomsControl RAT_CTRLINF(zivazo::RunState& run);

// The mode driver: control lines, RATFILE, the method's solver, and the
// closing heading "<Atoms> stopped".
void ATOMS_DRIVER(zivazo::RunState& run);

}  // namespace atoms_mode
