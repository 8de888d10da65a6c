#pragma once
// BND_LMTSCF: the self-consistency loop of the band mode for the LMTO
// methods.  The loop does no numerical work of its own: it settles the order
// of the steps, where the run level and the convergence flags are tested,
// and how the run ends.  The work of each step is handed in.

#include "runcontrol/run_state.h"

#include <functional>
#include <string_view>

namespace density {
struct ValenceInputs;
}

namespace bandmode {

struct LmtoOpticsInput;
struct ResponseWorkInput;
struct IterationArrays;

// The work of the loop's steps and of the calls between them.  An empty
// entry does nothing (its step lines are still printed).
struct LmtLoopSteps {
    std::function<void()> strmsh;                    // step "Strmsh": structure constants
    std::function<void()> scrcon;                    // step "Scrcon": screened constants
    std::function<void()> ldiagavg_setup;            // local-matrix averages before the loop
    std::function<void(int it)> read_density;        // density read back, moments, first mixing phase
    std::function<void()> full_pot;                  // step "FullPOT"
    std::function<void()> release_density;           // density arrays freed; potential file when asked
    std::function<void()> bands;                     // step "Bands": the band pass
    // step "LmtOpt": whether its optics task ran; a run of level 2 or
    // lower then ends with "No SCF loop", after the step's lines.
    std::function<bool()> lmt_opt;
    std::function<void()> dmft, lmt_hiq, lmt_top;
    std::function<void()> full_rho;                  // step "FullRHO"
    std::function<void()> ren_cor;                   // step "RenCOR"
    std::function<void(int it)> response;            // step "Response"
    std::function<void()> write_potential;           // potential written and freed
    std::function<bool()> energy;                    // step "Energy": the total-energy flag
    std::function<void()> energy_history;            // after the Energy step
    std::function<void()> charge_report;             // the sphere charges and moments in and out
    std::function<bool(int it, bool flag)> mix;      // mixers and density read-back: the density flag
    std::function<void()> write_density;             // mixed density written, HUBFILE rewritten
    std::function<void()> mark_converged;            // the density file met the energy test
    // What the last band pass left (orbitals, parameters, the iteration's
    // spheres, bands, the coefficients of every band when they were kept),
    // handed to a later step of the same iteration.
    std::function<void(const std::function<void(const LmtoOpticsInput&)>&)> with_band_pass;
    // For a response run on this loop: the inputs of its file work bound to
    // the iteration's density file, density, potential and Fermi-level pass
    // (for the band mode's one perturbation), the valence inputs of the last
    // band pass (its records of the band-summed density) and the
    // iteration's arrays.
    std::function<ResponseWorkInput()> response_work_input;
    std::function<void(const std::function<void(const density::ValenceInputs&)>&)> with_valence;
    std::function<const IterationArrays&()> iteration_arrays;
    // The ground state made again from the density in memory, without step
    // lines: its expansions and moments (RHO_BESEXP, MULTFTR), RHO_HISTORY,
    // and the potential of the FullPOT step with the correlated shells'.
    std::function<void()> ground_state_again;
};

// A step of a loop through the step gate, with its step lines; an empty
// work does nothing between them.
void run_step(zivazo::RunState& run, std::string_view name, const std::function<void()>& work);
// The lines of the run's peak memory and the routine that reached it.
void memory_lines(zivazo::RunState& run);
// The heading of iteration `it`.
void iteration_heading(zivazo::RunState& run, int it);

// Runs the loop for `niter` iterations at the run level run.lift; never
// returns.  Ends with "No band structure calculation" (level 1), "No SCF
// loop" (level 2), "Total energy convergence reached", "Charge density
// convergence reached", or "Number of iterations exceeded in the SCF1 loop"
// (exit status 3).
[[noreturn]] void BND_LMTSCF(zivazo::RunState& run, int niter, const LmtLoopSteps& steps);

}  // namespace bandmode
