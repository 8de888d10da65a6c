#pragma once
// PHN_SETUP: the phonon mode's set-up.  The band mode's set-up with the
// phonon run's control strings (PHN_CTRLINF), LRTFILE with its task string
// (READLRT, RunTask) and file plan (PHN_STORAGE); then the cross-check and
// the echoes, and twelve of the band mode's set-up steps, each with its two
// step lines and none through the step gate: MakeATM (which writes nothing
// in this mode), MakeGRP, MakeSYM, MakeSMT, MakeFFT, MakePLW, MakeSCF,
// MakeHAN, MakeTEI, MakeTTR, ReadHUB and ReadPNT.

#include "bandmode/zivazo_mode.h"
#include "phonons/phonon_control.h"
#include "phonons/phonon_storage.h"

namespace phononmode {

struct PhononModeRun {
    bandmode::BandModeRun d;  // settings, structure, LRTFILE and what the set-up steps leave
    phonons::PhononControl control;
    phonons::PerturbationTable ptbtask;
    phonons::PhononFiles files;
};

void PHN_SETUP(zivazo::RunState& run, PhononModeRun& p);

}  // namespace phononmode
