#pragma once
// The older engine's two self-consistency loops: the tight-binding loop
// (fulpot 0) and the LMTO loop (fulpot 1, atomic spheres; 2, plane waves).
// The loops do no numerical work of their own: they settle the order of the
// steps, where the run level and the convergence flag are tested and how
// the run ends.  The work of each step is handed in; an empty entry does
// nothing (a gated step still prints its two step lines).

#include "runcontrol/run_state.h"

#include <functional>

namespace devuzu6 {

struct FtbLoopSteps {
    std::function<void()> vecgen;                 // step "Vecgen": lattice vectors
    std::function<void(int it)> hub_pot;         // step "HubPOT": Hubbard potential, its correction, first mixing
    std::function<void()> bands;                  // step "FTBands"
    std::function<void()> optics;                 // step "FtbOpt": optics, then the optical distribution
    std::function<void()> chi;                    // step "FtbChi"
    std::function<void()> dmft;                   // step "DMFT": Green function, the two DMFT passes
    std::function<void()> print_density;          // density matrix, occupancies, HUBFILE rewrite
    std::function<bool()> energy;                 // step "Energy": the total-energy test
    std::function<void(int it)> mix;             // second mixing of the density matrix
    // True once a DMFT step has ended on its iteration bound unconverged:
    // the run then ends unconverged whatever the energy test says.
    std::function<bool()> dmft_limit_reached;
};

struct LmtLoopSteps {
    std::function<void()> strmsh;                 // step "Strmsh": lattice vectors, structure constants
    std::function<void()> scrcon;                 // step "Scrcon": screened constants
    std::function<void()> ldiagavg_setup;         // the local-matrix averages before the loop
    std::function<void(int it)> read_density;    // density read, multipoles, first mixing, potential arrays
    std::function<void()> full_pot;               // step "FullPOT"
    std::function<void()> release_density;        // density freed; potential file when asked for
    std::function<void()> bands;                  // step "Bands": the band pass
    std::function<void()> optics;                 // step "LmtOpt"
    std::function<void()> chi;                    // step "LmtChi"
    std::function<void()> dmft;                   // step "DMFT"
    std::function<void()> full_rho;               // step "FullRHO"
    std::function<void(int it)> ren_cor;         // step "RenCOR"
    std::function<void()> write_potential;        // potential written and freed, occupancies, HUBFILE
    std::function<bool()> energy;                 // step "Energy": the total-energy test
    std::function<void()> charge_transfer;        // the charge-transfer report
    // Second mixing, density read-back with its charge test (which decides
    // the flag), local matrices, density file.
    std::function<bool(int it, bool flag)> mix;
    std::function<bool()> dmft_limit_reached;     // as in FtbLoopSteps
};

// Runs the loop for niter iterations at run.lift; never returns.  Ends with
// "No band structure calculation" (level 1), "No SCF loop" (level 2),
// "Total energy convergence reached" (exit status 3 when a DMFT step ended
// on its iteration bound), or "Number of iterations exceeded in the SCF1
// loop" (exit status 3).
[[noreturn]] void SCF_FTBLOOP(zivazo::RunState& run, int niter, const FtbLoopSteps& steps);
// The same ends, and "Charge density convergence reached" after the charge
// test of the density read-back.
[[noreturn]] void SCF_LMTLOOP(zivazo::RunState& run, int niter, const LmtLoopSteps& steps);

}  // namespace devuzu6
