#pragma once
// BND_RESPONSE: the "Response" step of the band mode's SCF loop.  Once per
// SCF iteration it screens the new valence density statically at q = 0:
// tetrahedron weights, the polarizability and its screening, then the
// first-order density and potential iterated to self-consistency, handed
// back to the density in memory.  The step settles the order of the work,
// the sub-step lines, the iteration banners and the bookkeeping around it:
// the q-point list, the band window and the response mixing values are
// changed for the step and put back afterwards, and a record of how many
// response iterations each SCF iteration needed may switch the response
// off for the rest of the run.  The numerical work is handed in.

#include "bandmode/band_storage.h"
#include "bands/band_window.h"
#include "runcontrol/run_state.h"
#include "settings/pntfile.h"
#include "supercond/linear_response_settings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace bandmode {

// The work of the step.  Every entry is needed: a step with an empty entry
// stops the run, naming what is missing, before it changes anything.
struct ResponseSteps {
    std::function<void()> storage;          // LRT_STORAGE: the response file names, stale files removed
    std::function<void()> q_mesh;           // "DelStr": BZMESH, DELMSW of the one wave vector
    std::function<void()> weights;          // "ChiTet": CHITET, PRINTQ at omega 0 (WGTFILE)
    std::function<void()> open_densities;   // DROFILES, DPSFILES with "A"
    std::function<void()> set_densities;    // LRT_RHOFILES "SET"
    std::function<void()> fermi_density;    // LRTFRM: the Fermi-level density, part G
    std::function<void()> polarizability;   // "PolarZ": PLWCRD, PLZ_POLARZ, LRT_PLZCOUL, PLZ_DIELEC, SCREEN
    std::function<void()> open_potentials;  // DSVFILES, DPVFILES with "A"
    // LRT_NEWDRO, LRT_NEWDPS of iteration i (0: the start); whether the
    // first-order density has converged.
    std::function<bool(int i)> update;
    std::function<void(int i, int mode)> mix;  // MIXDBRD in mode 1 (before the pass) or 2 (after it)
    std::function<void()> read_ground_density;  // RHOFILES "R", "A"
    std::function<void(int i)> potential;        // "DelPot": LRT_DELPOT
    std::function<void()> band_pass;             // "LrtBnd": LRT_LRTBND at omega 0
    std::function<void()> core;                  // "LrtCor": LRT_DELCOR
    std::function<void()> fermi_correction;      // "LrtFrm": LRT_FRMCOUL
    std::function<void()> screening;             // "ScrPot": LRT_SCRPOT
    std::function<void()> get_densities;         // LRT_RHOFILES "GET"
    std::function<void()> remove_files;          // the four response files and WGTFILE deleted
};

// The names of the empty entries of `steps`, in the order the step runs
// them (empty when the step can run).
std::vector<std::string> missing_response_steps(const ResponseSteps& steps);

// The run-wide values the step reads, changes for its duration, or sets.
struct ResponseValues {
    // LRTFILE: scheme (0 once the response has switched itself off),
    // niter1, nitoff, lastit and the per-perturbation iteration tables,
    // whose entry (2, 1) takes niter1 and whose mixing values are restored.
    supercond::LinearResponseSettings* lrt = nullptr;
    int scf_niter = 15;                     // INIFILE "niter1" of "iter": sizes the history
    zivazo::QPointRecord* qpoints = nullptr;  // the run's q-point list (count and vectors)
    FermiWindow* window = nullptr;            // entry 1 of the band-window tables
    // GET_BAND_WINDOW at the Fermi level, from -W to +W around it.
    std::function<bands::BandWindow()> band_window;
    // The response stage the response routines read: 1 while the step
    // prepares, 2 from its first iteration on.
    int stage = 0;
};

class ResponseStep {
public:
    // The step of SCF iteration `it` (from 1).  Does nothing unless the
    // scheme is "lrtscf".
    void run(zivazo::RunState& run, int it, ResponseValues& values, const ResponseSteps& steps);

    // Response iterations per SCF iteration (entry it - 1), 0 where none ran.
    const std::vector<int>& history() const { return history_; }

    // Whether the last `lastit` SCF iterations up to `it` each needed at
    // most `nitoff` response iterations.  The history is a plain record
    // per SCF iteration, so the rule reads what its settings say for any
    // `lastit`; an iteration without a response run never counts.
    static bool switches_off(const std::vector<int>& history, int it, int nitoff, int lastit);

private:
    std::vector<int> history_;
    bool started_ = false;
};

}  // namespace bandmode
