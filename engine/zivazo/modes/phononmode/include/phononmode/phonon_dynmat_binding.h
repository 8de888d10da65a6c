#pragma once
// The DynMat step of the phonon run and the PHNFILE of q, bound to the run:
// BNDMAT forms the dynamical matrix at q by its four formulas from the band
// terms of the iteration's DelBnd pass and the six real-space pieces over
// the ground state and the first-order files; in a dynmat run PHN_DYNEIG
// then solves the mass-scaled eigenproblem of formula 1 and WRIPHN writes
// the matrix, the spectrum and the polarizations of q.  The step keeps its
// matrix and modes between the two entries, so the file holds the matrix
// the eigenproblem was solved for.
//
// An entry is set only when what it needs is there: outside an epimat run
// the DynMat step needs the real-space pieces, in a dynmat run the band
// terms as well; an epimat run's BNDMAT does nothing, and its result step
// (WRIEPI) needs the electron-phonon sums of the pass and the Fermi-surface
// values of its weights.  Empty entries are named by the run's stop.

#include "phononmode/phonon_response.h"
#include "phononmode/phonon_setup.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "responsesums/phonon_sums.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace phononmode {

// The Fermi-surface values EPIFILE opens with: the density of states at
// the Fermi level, <v_x^2>, <v_y^2>, <v_z^2> and the norms of the
// harmonics 0 .. (lwave + 1)^2, as BND_TTRVEL gives them.
struct FermiSurfaceValues {
    double dos = 0.0;
    std::array<double, 3> v2{};
    std::vector<double> norms;
};

struct DynMatBinding {
    int mode = 1;                  // run task: fstart 1, rstart 2, update 3, dynmat 4, epimat/rmtmat 5
    int frcpul = phonon_ptb::kPulayNone;
    int phnflag = 0, epiflag = 0;  // of the storage check: 1 in dynmat (PHNFILE), epimat (EPIFILE) runs
    std::string phnfile;           // the LRTFILE value of "phnfile" up to its first blank
    std::string epifile;           // the same of "epifile"
    int lwave = 0;                 // LRTFILE "l-wave": the harmonics of the coupling sums
    std::string qvector;           // the Qvector text of the control string as typed
    std::function<std::array<double, 3>()> q;  // the current q-point, 2 pi / ALAT
    int natom = 0;
    std::vector<int> isort;             // each atom's sort, from 1
    std::vector<std::string> sortname;  // each sort's name
    std::vector<double> amas;           // each sort's mass, amu
    std::vector<int> task;              // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    // The band terms of the iteration's DelBnd pass: DBAND of every energy
    // panel, symmetrised over the group of q (read in dynmat runs only).
    std::function<std::span<const responsesums::DynamicalSums>()> band_sums;
    // The six real-space pieces over the ground state and the iteration's
    // first-order densities and potentials.
    std::function<phonon_ptb::DynMatPieces()> pieces;
    // Epimat runs: the electron-phonon sums of the iteration's DelBnd pass
    // (symmetrised over the group of q) and the Fermi-surface values of the
    // weights they were made with.
    std::function<const responsesums::ElectronPhononSums&()> coupling_sums;
    std::function<FermiSurfaceValues()> fermi;
};

// What the bound step leaves: the four formula slots, the spectrum (eV,
// ascending) and the polarizations of the last iteration.
struct DynMatResults {
    std::vector<phonon_ptb::cplx> DYNQ;
    std::vector<double> PHNFREQ;
    std::vector<phonon_ptb::cplx> PHNPOL;
};

// The run's side of the binding from the set-up (no sources set): run task,
// step-function terms, storage flags, the names of PHNFILE as the storage
// check made them, the atoms, sorts, masses and the task table; `q` the
// current q-point.
DynMatBinding dynmat_binding_input(const PhononModeRun& p, std::function<std::array<double, 3>()> q);

// Sets `dynamical_matrix` (BNDMAT, PHN_DYNEIG) and `result_files` (WRIPHN,
// or WRIEPI in an epimat run) of `steps` as far as the sources of `in`
// allow; returns the results both share.
std::shared_ptr<DynMatResults> bind_dynamical_matrix(DynMatBinding in, PhononResponseSteps& steps);

}  // namespace phononmode
