#pragma once
// The phonon mode's set-up (its driver, which also binds the phonon
// response pass, sits above this library: phononmode/phonon_driver.h).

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

}  // namespace phonons
