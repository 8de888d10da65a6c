#pragma once
// FLX_FTBSCF and FLX_LMTSCF: the single pass of the flex mode on the
// tight-binding and on the LMTO bands.  Like the band mode's loops they do
// no numerical work of their own: they settle the order of the steps, the
// stops of the file and local runs and of the run levels, and how the pass
// ends.  The work of each step is handed in; an empty entry does nothing
// (its step lines are still printed).

#include "bandmode/lmto_loop.h"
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

// The LMTO pass: the set-up's file and local steps, then the band mode's
// LMTO steps of one iteration on the stored density (no iteration heading,
// no density made or mixed back), then the chi and FLEX steps.
struct LmtFlexPassSteps {
    std::function<void()> setchi;  // step "SetChi"
    std::function<void()> setloc;  // step "SetLoc"
    // Of the band mode's steps the pass runs strmsh, scrcon, ldiagavg_setup,
    // read_density (iteration 1, the first mixing phase), full_pot,
    // release_density, bands and dmft; the others are not called.
    LmtLoopSteps loop;
    std::function<void()> lmtchi;  // step "LmtChi": CHI_LMTCHI
    std::function<void()> flex;    // step "FLEX": FLX_LMTFLX
};

// task_code as for FLX_FTBSCF; run level 1 ends after Scrcon with "No band
// structure calculation".  A full pass ends with the memory lines and
// "Stopped".  Never returns.
[[noreturn]] void FLX_LMTSCF(zivazo::RunState& run, int task_code, const LmtFlexPassSteps& steps);

}  // namespace bandmode
