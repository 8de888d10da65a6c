/*
 * Drives the FLEX step through callbacks supplied by the band pass. Within one step it fixes the
 * band window, allocates, reads the interactions, then for each q-point prepares, sums, finishes
 * and writes the self-energy before freeing the arrays. Other tasks return a default window
 * untouched.
 */
#include "flex/flx_ftbflx.h"

#include "engine/run_stop.h"
#include "flex/flex_task.h"

namespace flex {

BandWindow FLX_FTBFLX(const FtbflxRun& run, susceptibility::ChiArrays& chi, FlexArrays& flex) {
    if (run.task_code != TASK_FLEX) return {};
    if (!run.energy_window || !run.allocate || !run.read_interaction || !run.prepare || !run.write_self_energy ||
        !run.stop_no_scf)
        engine::stop_in("FLX_FTBFLX", {"The FLEX step is missing one of the band pass's services."});
    BandWindow w;
    auto step = [&] {
        w = run.energy_window();
        // Explicit limits win only if both are positive: 3 and 10 give a window of 8 bands.
        if (run.numlow > 0 && run.numtop > 0) w = {run.numlow, run.numtop, run.numtop - run.numlow + 1};
        run.allocate('A', w);
        // The interaction of every irreducible point for a q range, else the
        // local record of q index 0 alone.
        if (run.iqmin > 0 && run.iqmax > 0)
            for (int q = 1; q <= run.nkirr; ++q) run.read_interaction(q);
        else
            run.read_interaction(0);
        // The local case, iqmin = iqmax = 0, passes through this loop once.
        for (int iq = run.iqmin; iq <= run.iqmax; ++iq) {
            FlexQSum sum;
            FlexQFinish finish;
            sum.iq = finish.iq = iq;
            run.prepare(iq, sum, finish);
            sum_q_point(sum, chi, flex);
            finish_q_point(finish, flex);
            run.write_self_energy(iq);
        }
        run.allocate('D', w);
    };
    // An optional frame receives the whole step and has to run it, or w stays at its default.
    if (run.frame)
        run.frame(step);
    else
        step();
    if (run.lift <= 2) run.stop_no_scf();
    return w;
}

}  // namespace flex
