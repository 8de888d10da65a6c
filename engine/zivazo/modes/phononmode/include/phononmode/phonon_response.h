#pragma once
// PHN_RESPONSE: the response run of the phonon mode after its set-up.  The
// structure constants, the q-point tables and the displacements coupled by
// the symmetry of q, the ground state (its density, full potential, bands,
// density and core), its chemical potential and band counts, the weights
// and the polarizability at q, the start of the first-order densities with
// their rigid-shift parts, then the response iterations: the first-order
// potential, the phonon band pass, the core and screening steps, the
// dynamical matrix with its eigenproblem and the result files, each
// iteration closed by the density update.  The sequence settles the order,
// the step lines, the iteration banners, where the run level ends the run
// and how the run ends; the work is handed in.

#include "runcontrol/run_state.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace phononmode {

// The work of the run, in six stages: the structure (StrMsh to DelStr),
// the ground state (to DMFT), the weights (to ChiTet), the polarizability
// (PolarZ), the start of the response files and the response iterations.  A
// stage starts only when all its entries are set: otherwise the run stops
// there, naming every empty entry from that stage on (the run level may end
// the run before a stage, and then its entries are not needed).
struct PhononResponseSteps {
    std::function<void()> structure_constants;  // "StrMsh": VECGEN, STRMSH_TAILCHK, STRMSH
    std::function<void()> screening_constants;  // "ScrCon": ALPCON
    std::function<void(int iq)> q_mesh;         // "DelStr": BZMESH, DELMSW of q-point iq
    std::function<void(int iq)> displacements;  // "DelStr": SYMNUC, QVECTOR
    // The ground-state density read and expanded (RHOFILES "R", RHO_BESEXP,
    // MULTFTR, RHO_HISTORY, SCF_ETOTCONV).
    std::function<void()> ground_density;
    std::function<void()> full_potential;   // "FulPot": the potential of that density, HUB_HUBPOT
    std::function<void()> release_density;  // RHOFILES "!" "D"
    std::function<void()> bands;            // "Bands": BND_BANDS
    std::function<void()> dmft;             // "DMFT": VUR_LMTRAT
    std::function<void()> full_rho;         // "FullRHO": RHOFULL, RENROV
    std::function<void()> ren_cor;          // "RenCOR": RENCOR
    std::function<void()> chemical_potential;  // of the ground state, by correlation scheme and option
    std::function<void()> band_counts;         // the filled and Fermi bands of both windows
    std::function<void(double omega_hi)> weights;  // "ChiTet": CHITET, PRINTQ (omega_hi in Ry)
    std::function<void()> polarizability;  // "PolarZ": PLWCRD, PLZ_POLARZ, PLZ_DIELEC, SCREEN
    // The four first-order files opened, LRT_DROINIT, SPLDPS, LRT_DROROT and
    // the updates of iteration 0.
    std::function<void()> response_start;
    std::function<void()> starting_gradients;  // PHN_INIDRO, PHN_INIDPS, PHN_INIDSV
    std::function<void(int i, int mode)> mix;  // MIXDBRD before (1) and after (2) the iteration
    // The ground state's expansions and potential made again, without step
    // lines.
    std::function<void()> iteration_ground_state;
    std::function<void(int i)> potential;            // "DelPot": LRT_DELPOT
    std::function<void(double omega_hi)> band_pass;  // "DelBnd": PHN_DELBND
    std::function<void()> core;                      // "LrtCor": LRT_DELCOR
    std::function<void()> screening;                 // "ScrPot": LRT_SCRPOT
    std::function<void()> dynamical_matrix;          // "DynMat": BNDMAT, PHN_DYNEIG
    std::function<void()> result_files;              // WRIPHN, WRIEPI
    std::function<bool(int i)> update;               // LRT_NEWDRO, LRT_NEWDPS: whether converged
    // The current q-point (units of 2 pi / ALAT), for the iteration banner.
    std::function<std::array<double, 3>()> qpoint;
};

// The names of the empty entries from entry `from` on, in the order the
// run needs them (those of the magnon mode without the entries it has not).
std::vector<std::string> missing_phonon_steps(const PhononResponseSteps& steps, std::size_t from = 0,
                                              bool magnons = false);

struct PhononResponseValues {
    std::string QVEC;              // the q-point label, an integer as text
    std::string OMEGAHI = "0.0thz";  // the upper frequency with its unit
    int niter = 0;                 // the response iteration count of LRTFILE
    // The run mode: fstart 1, rstart 2, update 3, dynmat 4, epimat 5 (the
    // magnon mode: fstart 1, rstart 2, eeimat 5).  An fstart, rstart or
    // update run that reaches the iteration count without convergence ends
    // as not converged; dynmat, epimat and eeimat runs, which work on stored
    // converged densities, end normally there.
    int MODE = 1;
    // The magnon mode runs the same sequence with its own differences: its
    // OmegaHi is an integer in meV, it has no PolarZ step and no starting
    // gradients, and each iteration ends with its printout of the induced
    // density and potential (result_files) in place of the DynMat step.
    bool magnons = false;
};

// The magnon upper frequency in Ry: the field holds an integer in meV
// (blanks after it allowed), divided by 1000 and by 13.6058.  A field that
// begins with a blank or holds no integer stops the run naming it.
double magnon_omega_hi(std::string_view field);

// The q-point number of the label (a positive integer, blanks around it
// allowed); anything else stops the run naming the label.
int phonon_qpoint_number(std::string_view qvec);

// The upper frequency in Ry: the first of the units "mev", "ev ", "k  ",
// "rsm", "thz", "mry", "ry " found in the blank-padded 10-character field
// is cut out and the rest read as a number, divided by that unit's number
// per Rydberg.  A field with no unit or no number stops the run.
double phonon_omega_hi(std::string_view field);

// The banner line of response iteration i at q.
std::string phonon_iteration_line(int i, const std::array<double, 3>& q);

// Runs the sequence at the run level run.lift; never returns.
[[noreturn]] void PHN_RESPONSE(zivazo::RunState& run, const PhononResponseValues& values,
                               const PhononResponseSteps& steps);

}  // namespace phononmode
