#pragma once
// The phonon mode: its set-up and its driver.

#include "phonons/phonon_control.h"
#include "phonons/phonon_storage.h"
#include "settings/ini_settings.h"
#include "structure/structure_record.h"
#include "supercond/linear_response_settings.h"

namespace zivazo {
struct RunState;
}

namespace phonons {

struct PhononRun {
    PhononControl control;
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    supercond::LinearResponseSettings lrt;
    PerturbationTable ptbtask;
    PhononFiles files;
};

// Control strings, INIFILE, STRFILE, LRTFILE, the task string and the file
// plan.
void PHN_SETUP(zivazo::RunState& run, PhononRun& d);

// The set-up, then the stop at the response pass, naming the response loop
// this build does not hold.
void PHONON_DRIVER(zivazo::RunState& run);

}  // namespace phonons
