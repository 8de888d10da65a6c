#pragma once
// MAG_SETUP: the magnon mode's set-up.  The band mode's set-up with the
// magnon run's control strings (MAG_CTRLINF), LRTFILE with its task string
// (READLRT, MAG_RUNTASK) and file plan (MAG_STORAGE); then the cross-check
// and the echoes, and the same twelve set-up steps as the phonon mode, each
// with its two step lines and none through the step gate.

#include "bandmode/zivazo_mode.h"
#include "supercond/magnon_control.h"
#include "supercond/magnon_perturbations.h"
#include "supercond/magnon_storage.h"

namespace magnonmode {

struct MagnonModeRun {
    bandmode::BandModeRun d;  // settings, structure, LRTFILE and what the set-up steps leave
    supercond::MagnonControl control;
    supercond::MagnonFiles files;
    // The plane-wave fields of the run's q (PLWPTB, in the DelStr step).
    supercond::MagnonPerturbations ptb;
};

void MAG_SETUP(zivazo::RunState& run, MagnonModeRun& m);

}  // namespace magnonmode
