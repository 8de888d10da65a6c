#include "scf/scf_loops.h"

#include "bandmode/lmto_loop.h"
#include "kernels/fortran_format.h"
#include "runcontrol/print_heading.h"

#include <string>

namespace devuzu6 {

namespace {

using bandmode::iteration_heading;
using bandmode::run_step;

constexpr std::string_view EXHAUSTED = "Number of iterations exceeded in the SCF1 loop";

// The lines that close an iteration: the peak memory (exponent form) and
// the routine that reached it.
void memory_report(zivazo::RunState& run) {
    std::string routine = run.files.memory.peak_routine();
    routine.resize(60, ' ');
    zivazo::print_line(run, "");
    zivazo::print_line(run, " Maximum memory allocated (Mbyte) ==" + kernels::format_E(run.files.memory.peak(), 14, 7));
    zivazo::print_line(run, " Peak memory reached in " + routine);
}

// A converged end is the normal one unless a DMFT step of the run stopped
// on its iteration bound unconverged.
// The last line then says why the status is 3.
template <class Steps>
[[noreturn]] void converged_end(zivazo::RunState& run, std::string_view heading, const Steps& s) {
    if (s.dmft_limit_reached && s.dmft_limit_reached())
        zivazo::PRINT_HEADING(run, heading, engine::StopKind::not_converged, zivazo::DMFT_BOUND_MET);
    zivazo::PRINT_HEADING(run, heading);
}

template <class F, class... A>
void call(const F& f, A... a) {
    if (f) f(a...);
}

}  // namespace

void SCF_FTBLOOP(zivazo::RunState& run, int niter, const FtbLoopSteps& s) {
    run_step(run, "Vecgen", s.vecgen);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    // Only the Energy step writes the flag; the loop has no charge test.
    bool converged = false;
    for (int it = 1; it <= niter; ++it) {
        iteration_heading(run, it);
        run_step(run, "HubPOT", [&] { call(s.hub_pot, it); });
        run_step(run, "FTBands", s.bands);
        run_step(run, "FtbOpt", s.optics);
        run_step(run, "FtbChi", s.chi);
        run_step(run, "DMFT", s.dmft);
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        call(s.print_density);
        run_step(run, "Energy", [&] {
            if (s.energy) converged = s.energy();
        });
        if (converged) converged_end(run, "Total energy convergence reached", s);
        call(s.mix, it);
        memory_report(run);
    }
    zivazo::PRINT_HEADING(run, EXHAUSTED, engine::StopKind::not_converged);
}

void SCF_LMTLOOP(zivazo::RunState& run, int niter, const LmtLoopSteps& s) {
    run_step(run, "Strmsh", s.strmsh);
    run_step(run, "Scrcon", s.scrcon);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    call(s.ldiagavg_setup);
    // One flag: the Energy step sets it, its test may end the run, then the
    // charge test of the density read-back overwrites it and decides.
    bool converged = false;
    for (int it = 1; it <= niter; ++it) {
        iteration_heading(run, it);
        call(s.read_density, it);
        run_step(run, "FullPOT", s.full_pot);
        call(s.release_density);
        run_step(run, "Bands", s.bands);
        run_step(run, "LmtOpt", s.optics);
        run_step(run, "LmtChi", s.chi);
        run_step(run, "DMFT", s.dmft);
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        run_step(run, "FullRHO", s.full_rho);
        run_step(run, "RenCOR", [&] { call(s.ren_cor, it); });
        call(s.write_potential);
        run_step(run, "Energy", [&] {
            if (s.energy) converged = s.energy();
        });
        call(s.charge_transfer);
        if (converged) converged_end(run, "Total energy convergence reached", s);
        if (s.mix) converged = s.mix(it, converged);
        if (converged) converged_end(run, "Charge density convergence reached", s);
        memory_report(run);
    }
    zivazo::PRINT_HEADING(run, EXHAUSTED, engine::StopKind::not_converged);
}

}  // namespace devuzu6
