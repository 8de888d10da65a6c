#pragma once
// The set-up of the flex mode (run keyword "flex:"): the band mode's set-up
// with the mode's own control strings, IHIFILE and file check.

#include "bandmode/zivazo_mode.h"
#include "flex/flex_task.h"
#include "flex/ihi_file.h"
#include "runcontrol/run_state.h"

namespace flexmode {

// What the set-up leaves for the flex loops.
struct FlexRun {
    bandmode::BandModeRun d;
    flex::FlexTask task;
    flex::IhiSettings ihi;
};

// The band mode's set-up steps as the flex mode runs them: "MakeATM "
// writes nothing in this mode.
bandmode::SetupSteps flex_setup_steps();

// CHI_SETUP: CHI_CTRLINF, INIFILE, STRFILE, READIHI, the flex file check,
// the cross-checks and echoes, then `steps` through the step gate.  The
// file check puts the run's input files with their states, OUTFILE and
// the numbered scratch names into the band mode's file table (stale
// scratch files and an old OUTFILE are deleted, and the deletions listed),
// sets the band window to every band of the first panel and the run level
// to 2 (bands) whatever INIFILE says.
void CHI_SETUP(zivazo::RunState& run, FlexRun& f, const bandmode::SetupSteps& steps = flex_setup_steps());

}  // namespace flexmode
