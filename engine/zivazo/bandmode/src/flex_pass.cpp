/*
 * Runs the flex steps in a fixed order; each early stop relies on PRINT_HEADING ending the run,
 * otherwise control would fall into the next step.
 */
#include "bandmode/flex_pass.h"

#include "bandmode/lmto_loop.h"
#include "runcontrol/print_heading.h"

namespace bandmode {

void FLX_FTBSCF(zivazo::RunState& run, int task_code, const FtbFlexPassSteps& s) {
    if (s.vecg_alloc) s.vecg_alloc();
    run_step(run, "SetChi", s.setchi);
    if (task_code == 2) zivazo::PRINT_HEADING(run, "Stopped");
    run_step(run, "SetLoc", s.setloc);
    if (task_code == 3) zivazo::PRINT_HEADING(run, "Stopped");
    run_step(run, "Vecgen", s.vecgen);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    // The wrapping lambda is never empty, so each of its two entries is tested here before the
    // call.
    run_step(run, "HubPOT", [&] {
        if (s.hubpot) s.hubpot();
        if (s.mixden) s.mixden();
    });
    run_step(run, "FTBands", s.ftbands);
    run_step(run, "DMFT", s.dmft);
    run_step(run, "FtbChi", s.ftbchi);
    run_step(run, "FLEX", s.flex);
    memory_lines(run);
    if (s.vecg_free) s.vecg_free();
    zivazo::PRINT_HEADING(run, "Stopped");
}

}  // namespace bandmode
