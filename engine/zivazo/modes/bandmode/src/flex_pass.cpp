/*
 * Runs a single pass of the FLEX steps, on the tight-binding model in FLX_FTBSCF and on the LMTO
 * loop's steps in FLX_LMTSCF. Both run SetChi and SetLoc, prepare the potential and the bands,
 * then go through DMFT, a chi step and FLEX in that order.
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
    // Potential and mixing share one named step, with the potential first; either callback may be
    // unset.
    run_step(run, "HubPOT", [&] {
        if (s.hubpot) s.hubpot();
        if (s.mixden) s.mixden();
    });
    run_step(run, "FTBands", s.ftbands);
    run_step(run, "DMFT", s.dmft);
    run_step(run, "FtbChi", s.ftbchi);
    run_step(run, "FLEX", s.flex);
    memory_lines(run);
    // Pairs with vecg_alloc at the top and waits until FLEX, the last step, has run.
    if (s.vecg_free) s.vecg_free();
    zivazo::PRINT_HEADING(run, "Stopped");
}

void FLX_LMTSCF(zivazo::RunState& run, int task_code, const LmtFlexPassSteps& s) {
    run_step(run, "SetChi", s.setchi);
    if (task_code == 2) zivazo::PRINT_HEADING(run, "Stopped");
    run_step(run, "SetLoc", s.setloc);
    if (task_code == 3) zivazo::PRINT_HEADING(run, "Stopped");
    const LmtLoopSteps& l = s.loop;
    run_step(run, "Strmsh", l.strmsh);
    run_step(run, "Scrcon", l.scrcon);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    if (l.ldiagavg_setup) l.ldiagavg_setup();
    // One pass on the stored density: iteration 1, the first phase of the
    // mixers only.
    if (l.read_density) l.read_density(1);
    run_step(run, "FullPOT", l.full_pot);
    // The density is read just before FullPOT and released right after it, ahead of the band step.
    if (l.release_density) l.release_density();
    run_step(run, "Bands", l.bands);
    run_step(run, "DMFT", l.dmft);
    run_step(run, "LmtChi", s.lmtchi);
    run_step(run, "FLEX", s.flex);
    memory_lines(run);
    zivazo::PRINT_HEADING(run, "Stopped");
}

}  // namespace bandmode
