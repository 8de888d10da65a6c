#pragma once
// FLX_FTBSCF: the single pass of the flex mode on the tight-binding bands.
// Like the band mode's loops it does no numerical work of its own: it
// settles the order of the steps, the stops of the file and local runs and
// of the run levels, and how the pass ends.  The work of each step is
// handed in; an empty entry does nothing (its step lines are still printed).

#include "runcontrol/run_state.h"

#include <functional>

namespace bandmode {

struct FtbFlexPassSteps {
    std::function<void()> vecg_alloc;  // the Vecgen step's arrays
    std::function<void()> setchi;      // step "SetChi": the run's susceptibility files
    std::function<void()> setloc;      // step "SetLoc": the local sums
    std::function<void()> vecgen;      // step "Vecgen": the lattice vectors
    std::function<void()> hubpot;      // step "HubPOT": the local potential and its three printouts
    std::function<void()> mixden;      // then, in the same step, the density-matrix mixer's first phase
    std::function<void()> ftbands;     // step "FTBands"
    std::function<void()> dmft;        // step "DMFT"
    std::function<void()> ftbchi;      // step "FtbChi": CHI_FTBCHI
    std::function<void()> flex;        // step "FLEX": FLX_FTBFLX
    std::function<void()> vecg_free;   // on the pass's normal end only
};

// task_code: the flex run code (2 ends after SetChi, 3 after SetLoc); run
// level 1 ends after Vecgen with "No band structure calculation".  A full
// pass ends with the memory lines and "Stopped".  Never returns.
[[noreturn]] void FLX_FTBSCF(zivazo::RunState& run, int task_code, const FtbFlexPassSteps& steps);

}  // namespace bandmode
