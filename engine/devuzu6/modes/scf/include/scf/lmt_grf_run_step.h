#pragma once
// The DMFT step of the older LMTO loop: the band pass keeps the valence
// panel's k-point matrices, structure constants and sphere tables
// (LMT_KEEPPOINTS), and the step runs on them, with the self-energy and
// double counting of HUBFILE, the Green-function task (lda+sgm, RUNMODE
// grf) or the DMFT iteration of lda+ima.

#include "bandmode/lmto_loop.h"
#include "control/band_files.h"
#include "impurity/dmft_energy.h"
#include "setup/older_setup.h"

#include <functional>
#include <memory>

namespace devuzu6 {

struct LmtBandPoints;

// What the band pass of one iteration leaves for the task.
class LmtBandPointStore {
public:
    LmtBandPointStore();
    ~LmtBandPointStore();
    LmtBandPointStore(const LmtBandPointStore&) = delete;
    LmtBandPointStore& operator=(const LmtBandPointStore&) = delete;
    LmtBandPoints& points() { return *p_; }

private:
    std::unique_ptr<LmtBandPoints> p_;
};

// Binds the band pass's hook of `d` to the store, for the valence panel.
void LMT_KEEPPOINTS(OlderBandRun& d, LmtBandPointStore& store);

// Binds the band pass's task-file hook of `d` to the store: under lda+rat
// the band pass writes no result files of its own; it leaves their
// structure and k-points for the lda+rat pass, which writes them.
void LMT_KEEPTASKS(OlderBandRun& d, LmtBandPointStore& store);

// LMT_GRFRUN on the kept points; returns at once unless HUBFILE's scheme is
// lda+sgm and RUNMODE asks for grf.
void LMT_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store);

// LMT_ODFRUN: the odf task on the kept points, with the self-energy carried
// into the LMTO basis (SGMMAT) at each slot energy and the velocity from the
// momentum matrix of the basis that the optics task makes (OPTPAR_MAT);
// returns at once unless HUBFILE's scheme is lda+sgm and RUNMODE asks for
// odf.
void LMT_ODFRUN_STEP(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store,
                     const bandmode::LmtLoopSteps& newer);

// LMT_DMFRUN1 (lda+ima): the DMFT iteration with the impurity solvers of
// HUBFILE on the kept points, the self-energy carried into the LMTO basis
// (SGMMAT) and the projections with their tails; then the final pass, whose
// poles make the valence panel's band sums of `work` anew (VUR_PUTLMT,
// VUR_ENELMT, VUR_TOSPAR) and the output density in the arrays that
// `density_arrays` makes.  `ef` receives the chemical potential,
// `dmft_energy` the interaction less double-counting energy of the last
// iteration that formed it.  Returns at once for every other scheme.
// Returns true when the iteration ended on its bound ndit without
// converging.
bool LMT_DMFRUN1_STEP(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input, LmtBandPointStore& store,
                      impurity::KeptValues& kept, bandmode::BandPassWork& work, const std::function<void()>& density_arrays,
                      double& ef, double& dmft_energy);

// LMT_DMFRUN2 (lda+rat): the same iteration with the rational self-energy,
// whose poles enter every k-point's problem as auxiliary states
// (VUR_MATLMT); its lattice pass and final pass run at the one energy
// index 0.  Every iteration's lattice pass writes the DOSFILE, FATFILE and
// FRSFILE that RUNMODE asks for (VUR_DOSOUT, VUR_FATOUT, VUR_FRSOUT); below
// run level scf the step makes only these files, from one lattice pass.
// Returns at once for every other scheme; returns as LMT_DMFRUN1_STEP.
bool LMT_DMFRUN2_STEP(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input, LmtBandPointStore& store,
                      impurity::KeptValues& kept, bandmode::BandPassWork& work, const std::function<void()>& density_arrays,
                      double& ef, double& dmft_energy);

}  // namespace devuzu6
