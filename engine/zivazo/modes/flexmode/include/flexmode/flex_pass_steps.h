#pragma once
// The steps of the flex mode's tight-binding pass on what the set-up left.

#include "bandmode/dmft_step.h"
#include "bandmode/flex_pass.h"
#include "bandmode/ftb_band_step.h"
#include "flex/setchi.h"
#include "flexmode/chi_context.h"
#include "flexmode/chi_setup.h"
#include "runcontrol/run_state.h"
#include "scfsetup/density_matrix_mixer.h"

#include <memory>

namespace flexmode {

// The SetChi step: SETCHI on the set-up's q list (NQPNT) and irreducible
// k-points of the first panel (NKIRR), after the exchange tasks' check of
// two spin channels.  The per-q scratch names lie in the scratch folder
// under the case name.  A file set-up run (task code 2) reads and writes
// the susceptibility files on the run's channels (wint and chii made from
// chi0 in the random-phase form with HUBFILE's Slater integrals); its
// exchange files and the spin-fluctuation lambdas stop, naming the routine,
// after the names and checks.  A run that goes on to the DMFT step (task
// codes 1 and 4) then has the correlated-electron state on the Sigma mesh
// of IHIFILE (zivazo::hub::HubState::use_real_grid).
flex::SetchiResult set_chi(zivazo::RunState& run, FlexRun& f);

// What the pass's steps leave for the later ones.
struct FlexPassState {
    flex::SetchiResult setchi;
    // The FTBands step's model and bands (the band mode's tight-binding
    // band step, built when the step is reached).
    std::unique_ptr<bandmode::FtbBandStep> bands;
    // The density-matrix mixer of the HubPOT step.  The pass makes no
    // density matrix: at its one iteration the mixer only starts its cycle
    // (Broyden mixing waits for at least one iteration), so the empty
    // matrix is never read.
    scfsetup::DensityMatrixMixer mixer;
    scfsetup::MixdenSettings mixing;
    scfsetup::DensityMatrixPairs pairs;
    scfsetup::DensityMatrix density;
    // What the DMFT step keeps (it does nothing without a DMFT scheme).
    bandmode::DmftLoopState dmft;
    // What the q-resolved steps share, built when the first of them runs.
    std::unique_ptr<ChiRunContext> chi;
    // The FLEX step's work arrays.
    flex::FlexArrays flex;
};

// The FtbChi step (CHI_FTBCHI) of a susceptibility run: inside the frame of
// the pass's q-resolved steps (the Fermi level by the correlation scheme,
// the densities of states at it, the lattice band window of the joined set)
// per q-point of the run's range and frequency of the susceptibility mesh
// the tetrahedron weights, the sums over the pairs (k, k + q) of the
// carried eigenvectors, their average over the group of q; then the
// q-point's CHIFILE (and SPFFILE), and for the exchange tasks the sums of
// the shells' moment vertices into JEYFILE (and JHIFILE).  Nothing for the
// other tasks.  Under a DMFT scheme the frame's level, Fermi-surface sums
// and moment factors are those of the lattice Green function the pass's
// DMFT step left (bandmode::DmftPassView).
void ftb_chi_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state);

// The FLEX step (FLX_FTBFLX) of a self-energy run (sigmaq, sigmai): inside
// the same frame as the chi step, the window of the FLEX sums (IHIFILE's
// band numbers when both are given), the interaction of every irreducible
// point read from its INTFILE (of q index 0 alone for a range from 0), and
// per q-point of the range the momentum and frequency sums on the carried
// eigenvectors (the partner is the point q itself), their group average,
// PAIFILE and the q-point's SIGFILE; then, at run level Bands, the end "No
// SCF loop".  Nothing for the other tasks.  Under a DMFT scheme the frame
// is that of the chi step; where the DMFT spectrum has pole states of its
// own (the rational scheme) the moment factors of the partner point reach
// the band rows of the window through the band shares of the window states
// (dmft::on_band_row), which the DMFT step keeps for a FLEX run.
void ftb_flex_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state);

// The SetLoc step of a local run for the susceptibility kinds (chiloc,
// spfloc, intloc, hiiloc): the per-q text files of the whole q list read,
// summed with the q weights and the atoms' Bloch phases, averaged over the
// group and written as q index 0; for pailoc the per-q PAIFILEs summed
// without weights, with the coupling constants on the run output and in the
// side files <project>.lsf and <project>.ltr; for sigloc the per-q SIGFILEs
// summed as the susceptibility kinds are, into SIGFILE 0.  Nothing for the
// other tasks.
void set_loc(zivazo::RunState& run, FlexRun& f, FlexPassState& state);

// The steps of FLX_FTBSCF on the set-up `f`: SetChi (set_chi), SetLoc
// (set_loc), Vecgen (the lattice vectors),
// HubPOT (for lda+c and lda+u the Hubbard potential, its correction of the
// model's on-site blocks and its three listings; then the mixer's first
// phase), FTBands (the band mode's tight-binding band step on the model of
// HOPFILE), DMFT (the band mode's tight-binding DMFT step) and FtbChi
// (ftb_chi_step) and FLEX (ftb_flex_step).
bandmode::FtbFlexPassSteps ftb_pass_steps(zivazo::RunState& run, FlexRun& f, FlexPassState& state);

// The LmtChi step (CHI_LMTCHI) of a susceptibility run on the band pass the
// Bands step kept: the same frame and sums as the tight-binding chi step,
// with the coefficients of every band carried by CHI_LMTVEC (heads and
// tails) and the vertices of CHI_LBLKSUM on the overlaps of CHI_OVRPAR;
// the exchange tasks take the magnetic vertices of the spheres' field.
// Under a DMFT scheme the frame reads the DMFT step's lattice Green function
// on the band pass it leaves kept.
void lmt_chi_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const bandmode::LmtoOpticsInput& in);

// The FLEX step (FLX_LMTFLX) of a self-energy run on the band pass the
// Bands step kept: the same frame and sums as the tight-binding FLEX step,
// with the coefficients carried by CHI_LMTVEC and the projections of
// FLX_SIGMAQ on the overlaps of the correlated shells (CHI_OVRPAR), with
// the DMFT schemes as in the chi step.
void lmt_flex_step(zivazo::RunState& run, FlexRun& f, FlexPassState& state, const bandmode::LmtoOpticsInput& in);

// The steps of FLX_LMTSCF on the set-up `f`: SetChi and SetLoc as in the
// tight-binding pass (the channels in the LMTO basis), the band mode's LMTO
// steps of one iteration on the stored density (the band pass keeping the
// coefficients of every band and itself for a chi or FLEX task), then
// LmtChi (lmt_chi_step) and FLEX (lmt_flex_step).
bandmode::LmtFlexPassSteps lmt_pass_steps(zivazo::RunState& run, FlexRun& f, FlexPassState& state);

}  // namespace flexmode
