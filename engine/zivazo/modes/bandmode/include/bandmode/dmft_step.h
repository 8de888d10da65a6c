#pragma once
// The DMFT step of the band mode's loops bound to the run: what it keeps
// from one iteration to the next, the bands it takes from the band step,
// the point-group averages of the local matrices, and the tight-binding
// loop's energy step.

#include "bandmode/ftb_energy.h"
#include "bandmode/zivazo_mode.h"
#include "bands/dos_velocities.h"
#include "bands/task_output.h"
#include "dmft/character_rows.h"
#include "dmft/step_drivers.h"
#include "dmftmesh/tb_density_matrix.h"
#include "gutzwiller/mixing.h"
#include "impurity/impurity_step.h"
#include "numkernels/symmetrise.h"
#include "qmc_fits/hopping_bath.h"
#include "tetrahedra/fermi_search.h"

namespace tbmodel {
struct FtbRun;
}

namespace bandmode {

class BandPassWork;

// What the DMFT step keeps over the whole run.
struct DmftLoopState {
    dmft::LatticePass pass;
    dmft::SigmaMixer mixer;
    gutzwiller::GuzMixer guz_mixer;  // the Gutzwiller scheme's mixing
    impurity::ImpuritySide side;
    dmftmesh::TbPairs pairs;
    dmftmesh::TbDensityMatrix density;
    numkernels::LocalMatrixShape shape;
    // Set once a DMFT loop of the run ended on its iteration limit.
    bool limit_reached = false;
    // The hopping model the impurity step may take a bath from.
    qmc_fits::HoppingModelInputs tight_binding;
};

// Whether HUBFILE names a DMFT scheme this build runs (ima, rat, rea, guz).
bool dmft_scheme_built(int scheme);

// The DMFT step of the tight-binding loop on the bands the FTBands step has
// just made (VUR_FTBREA, VUR_FTBIMA, VUR_FTBRAT, VUR_FTBGUZ).
void tight_binding_dmft(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, const bands::WriterStructure& structure,
                        DmftLoopState& st);

// The LMTO loop's DMFT step (VUR_LMTREA, VUR_LMTIMA, VUR_LMTRAT,
// VUR_LMTGUZ) on the band pass the
// Bands step has just run with a DMFT scheme and kept for it.  Its post pass
// sums the valence panel's band sums anew from the lattice Green function;
// `density_arrays` makes the empty density arrays of the density step, and
// `ef` receives the chemical potential found.  A step that ends before the
// post pass (a bands run, a GRF or HYB task) ends the run.
void lmto_dmft(zivazo::RunState& run, BandModeRun& d, BandPassWork& work, const std::function<void()>& density_arrays,
               double& ef, DmftLoopState& st);

// The DMFT pass as the later steps of the same band pass read it (the flex
// mode's chi and FLEX steps): the lattice Green function the DMFT step left
// in `st`, on the bands it ran on, for the electron count at a chemical
// potential (VUR_TTRINT) and the Fermi-surface sums (VUR_TTRVEL).  Made
// after the DMFT step; a pass without one stops naming `routine`.
class DmftPassView {
public:
    // The tight-binding pass on the model's bands.
    DmftPassView(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, DmftLoopState& st, const char* routine);
    // The LMTO pass on the valence panel the band pass kept.
    DmftPassView(zivazo::RunState& run, BandModeRun& d, BandPassWork& work, DmftLoopState& st, const char* routine);
    DmftPassView(const DmftPassView&) = delete;
    DmftPassView& operator=(const DmftPassView&) = delete;

    // The harmonics whose norms the Fermi-surface sums report.
    void set_harmonics(const supercond::HarmonicSettings& h) { bands_.harmonics = h; }
    dmft::PassContext& context() { return pass_; }
    // States (band and spin) of the pass's spectrum, pole states included.
    int states() const { return pass_.pass.z.nbd(); }
    // The electron count of the lattice Green function at `mu` from
    // frequency slot `slot` on (VUR_TTRINT); a slot outside the mesh's
    // stops the run naming `routine`.
    tetrahedra::TrialCount count(double mu, int slot, const char* routine);
    // VUR_TTRVEL at `chem` as the band pass's Fermi-surface sums read: the
    // norms and the extended-s shift of the states at the level (each state
    // by its band share where the spectrum has pole states of its own), with
    // the band pass's spin factor 2 / nspin; the counts and velocity sums
    // with each state's band weight.  `weights` receives the moment factors
    // of every state; `rows` the character rows the sums took (none without
    // pole states, or on another weights mesh).
    bands::TtrvelResult fermi_surface_sums(double chem, int nspin, tetrahedra::BandWeights* weights,
                                           std::optional<dmft::CharacterRows>* rows = nullptr);

private:
    dmft::BandPassResults bands_;
    dmft::PassContext pass_;
};

// The impurity step alone (VUR_IMPMOD) on what HUBFILE holds: every
// correlated shell solved once by its solver, the results stored back in
// the correlated-electron state.  The exact-diagonalisation step runs it
// without a lattice pass.
void impurity_model_step(zivazo::RunState& run, BandModeRun& d, DmftLoopState& st);

// The window problem of the DMFT pass on the real axis for
// the transport task: HUBFILE's correlated band window and, at (k, mesh
// point iw), the window Hamiltonian and overlap with the local self-energy
// of that mesh point (VUR_FRQSET, VUR_GETKVEC), order nspin x window bands,
// spin blocks one after the other.
class RealAxisWindow {
public:
    // On the model's bands.
    RealAxisWindow(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb);
    // On the valence panel of the LMTO band pass the Bands step kept (its
    // projections on the correlated orbitals).
    RealAxisWindow(zivazo::RunState& run, BandModeRun& d, BandPassWork& work);
    ~RealAxisWindow();
    RealAxisWindow(const RealAxisWindow&) = delete;
    RealAxisWindow& operator=(const RealAxisWindow&) = delete;
    int first_band() const;
    int last_band() const;
    // The points of the real-axis mesh (Ry, from the chemical potential).
    const std::vector<double>& mesh() const;
    void matrices(int k, int iw, std::span<dmft::cplx> h, std::span<dmft::cplx> o);

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

// The DMFT correction the loops' energy steps add to their total energy: the
// interaction and double-counting terms the impurity step left (EintW +
// EintS - EdbcS).  The kept DMFT total holds the band energy of the
// lattice Green function as well, which the loops' own band energy already
// is: added whole, it would count the band energy twice.
double dmft_energy_correction(DmftLoopState& st);

// FTB_ENERGY: the band energy of the last k-sum plus the DMFT correction,
// in its framed block; true when the total changed by at most epstot since
// the previous call.
bool tight_binding_energy(zivazo::RunState& run, DmftLoopState& st, TightBindingEnergy& energy);

}  // namespace bandmode
