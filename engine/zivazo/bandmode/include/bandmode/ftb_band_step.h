#pragma once
// The tight-binding band step (FTB_FTBANDS) with what it needs from the
// run's set-up: the model of HOPFILE, the character layout, the writers of
// the hopping and fat files and the scratch names of its records.  The band
// mode's tight-binding loop and the flex mode's tight-binding pass both run
// their "FTBands" step through it.

#include "bandmode/zivazo_mode.h"
#include "bands/task_output.h"
#include "settings/hop_output.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/ftbands.h"

namespace bandmode {

// Built in place after the Vecgen step (the model's geometry takes the
// clusters it made); the step's callbacks refer to its own members, so it
// is neither copied nor moved.  The construction registers the records'
// scratch files for the orderly stop and prints nothing.
struct FtbBandStep {
    FtbBandStep(zivazo::RunState& run, BandModeRun& d);
    FtbBandStep(const FtbBandStep&) = delete;
    FtbBandStep& operator=(const FtbBandStep&) = delete;

    // FTB_FTBANDS on the model.
    void run() { tbmodel::FTB_FTBANDS(ftb, steps); }

    const bands::WriterStructure structure;
    tbmodel::FtbRun ftb;
    zivazo::WriorbContext wc;
    tbmodel::FtbSteps steps;
};

}  // namespace bandmode
