#pragma once
// DelBnd of the phonon run: the phonon band pass (PHN_DELBND) on the band
// pass the ground state kept, for every computed (polarisation, atom) pair
// still iterating.  Each pair reads back the first-order potential DelPot
// wrote, the sphere set-up of each panel writes its radial records under
// the pair's unit-41 name, the pairs (k, k + q) add the moving basis's and
// the potential's terms to the pair's first-order density (part D of its
// working files), and the pass closes with that density averaged over the
// group of q from the pairs the group couples, plus the files' part T.

#include "phononmode/phonon_setup.h"

#include "bandmode/response_work.h"
#include "kmesh/qpoint_tables.h"
#include "phononmode/coupling_sums_binding.h"
#include "phononmode/dynmat_band_source.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bandmode {
class BandPassWork;
}
namespace potpar {
class RecordFile;
}

namespace phononmode {

struct PhononBandPassInput {
    const PhononModeRun* run = nullptr;
    bandmode::BandPassWork* pass = nullptr;   // the ground state's kept band pass
    potpar::RecordFile* all_bands = nullptr;  // its records of every band
    const kmesh::QTables* q = nullptr;        // the tables of the run's q ("DelStr")
    const std::vector<double>* symcpl = nullptr;  // SYMNUC's coupling of the displacements
    bandmode::ResponseWork* work = nullptr;   // the response files of the pairs
    engine::MemoryBook* memory = nullptr;
    std::function<void(const std::string&)> print;  // a line of the run log
    // Dynmat runs: the band terms of the dynamical matrix the pass fills
    // (null: the pass forms the first-order density alone), and the ground
    // state's interstitial potential VINT their interstitial terms read
    // (VTH_PW, (wave 0..NPLW, spin, channel); with plane waves only).
    DynmatBandTerms* band_terms = nullptr;
    std::span<const cplx> vint;
    // Epimat runs: the electron-phonon sums the pass fills (null: none).
    CouplingSums* coupling_sums = nullptr;
    // OmegaHi in Ry: the frequency the weights of q were made at, by which
    // LRT_EPIBND divides its double-delta weights (0: the static kind).
    double omega_hi = 0.0;
};

// The pass's run-task state: the run task's, except that an fstart or
// update run continues in the rstart state once the first update is done.
int band_pass_mode(int run_mode, int start_mode);

void phonon_band_pass(const PhononBandPassInput& in);

// The closing step alone: every computed pair's part D of its working
// files replaced by its average over the group of q (PHN_SYMDRO, SYMDPS),
// over the pairs still iterating.
void symmetrise_pass_density(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                             int mode, bandmode::ResponseWork& work);

}  // namespace phononmode
