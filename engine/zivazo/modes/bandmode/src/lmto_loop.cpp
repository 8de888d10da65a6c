/*
 * Drives a self-consistency run as a fixed sequence of steps, each supplied by the caller as a
 * callback that may be empty. Two set-up steps and the start of the band centres come first; each
 * iteration then goes from the density read through potential, bands and new density to energy and
 * mixing. The run level and the two convergence tests decide where the run stops, and
 * PRINT_HEADING carries out each stop.
 */
#include "bandmode/lmto_loop.h"

#include "kernels/fortran_format.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"

#include <string>

namespace bandmode {

// A step the gate refuses is neither run nor timed; one with an empty callback still passes
// through the timer.
void run_step(zivazo::RunState& run, std::string_view name, const std::function<void()>& work) {
    if (!zivazo::STEP_GATE(run, name)) return;
    zivazo::timed_step(run, name, [&] {
        if (work) work();
    });
}

void iteration_heading(zivazo::RunState& run, int it) {
    zivazo::print_line(run, "");
    zivazo::print_line(run, std::string(16, ' ') + "ITERATION " + kernels::format_I(it, 3));
    zivazo::print_line(run, "");
}

void memory_lines(zivazo::RunState& run) {
    std::string routine = run.files.memory.peak_routine();
    // Pads a shorter name with blanks and cuts a longer one, so the field is 60 characters wide.
    routine.resize(60, ' ');
    zivazo::print_line(run, "");
    zivazo::print_line(run, " Maximum memory allocated (Mbyte) ==" + kernels::format_F(run.files.memory.peak(), 14, 7));
    zivazo::print_line(run, " Peak memory reached in " + routine);
}

void BND_LMTSCF(zivazo::RunState& run, int niter, const LmtLoopSteps& s) {
    run_step(run, "Strmsh", s.strmsh);
    run_step(run, "Scrcon", s.scrcon);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    if (s.ldiagavg_setup) s.ldiagavg_setup();

    bool converged = false;
    for (int it = 1; it <= niter; ++it) {
        iteration_heading(run, it);
        if (s.read_density) s.read_density(it);
        run_step(run, "FullPOT", s.full_pot);
        if (s.release_density) s.release_density();
        run_step(run, "Bands", s.bands);
        // Stays false when the gate skips LmtOpt, so only optics that really ran can stop the run
        // below.
        bool optics_ran = false;
        run_step(run, "LmtOpt", [&] {
            if (s.lmt_opt) optics_ran = s.lmt_opt();
        });
        if (optics_ran && run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        run_step(run, "DMFT", s.dmft);
        run_step(run, "LmtHiQ", s.lmt_hiq);
        run_step(run, "LmtTop", s.lmt_top);
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        run_step(run, "FullRHO", s.full_rho);
        run_step(run, "RenCOR", s.ren_cor);
        run_step(run, "Response", [&] {
            if (s.response) s.response(it);
        });
        // Must come before Energy, which refills the potential arrays while it forms its terms.
        if (s.write_potential) s.write_potential();
        // A skipped Energy step leaves the flag as the last density test
        // left it.
        run_step(run, "Energy", [&] {
            if (s.energy) converged = s.energy();
        });
        if (s.energy_history) s.energy_history();
        if (s.charge_report) s.charge_report();
        // The run ends on the density it read, which the last write
        // recorded as not yet converged.
        if (converged && s.mark_converged) s.mark_converged();
        if (converged) zivazo::PRINT_HEADING(run, "Total energy convergence reached");
        if (s.mix) converged = s.mix(it, converged);
        // Follows the mixing, which sets the convergence flag stored with the density, and
        // precedes the stop below, which would otherwise leave the file unwritten.
        if (s.write_density) s.write_density();
        if (converged) zivazo::PRINT_HEADING(run, "Charge density convergence reached");
        memory_lines(run);
    }
    // With niter = 3 this is reached after iteration 3 fails both tests; with niter = 0, straight
    // after set-up.
    zivazo::PRINT_HEADING(run, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged);
}

}  // namespace bandmode
