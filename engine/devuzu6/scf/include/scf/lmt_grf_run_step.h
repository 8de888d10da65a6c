#pragma once
// The Green-function task (lda+sgm, RUNMODE grf) in the DMFT step of the
// older LMTO loop: the band pass keeps the valence panel's k-point matrices,
// structure constants and sphere tables (LMT_KEEPPOINTS), and the step runs
// LMT_GRFRUN on them with the self-energy and double counting of HUBFILE.

#include "control/band_files.h"
#include "setup/older_setup.h"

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

// LMT_GRFRUN on the kept points; returns at once unless HUBFILE's scheme is
// lda+sgm and RUNMODE asks for grf.
void LMT_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store);

}  // namespace devuzu6
