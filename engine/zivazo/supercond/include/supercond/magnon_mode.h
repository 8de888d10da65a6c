#pragma once
// The magnon mode: its set-up and its driver.

#include "settings/ini_settings.h"
#include "structure/structure_record.h"
#include "supercond/linear_response_settings.h"
#include "supercond/magnon_control.h"
#include "supercond/magnon_storage.h"

namespace zivazo {
struct RunState;
}

namespace supercond {

struct MagnonRun {
    MagnonControl control;
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    LinearResponseSettings lrt;
    MagnonFiles files;
};

// Control strings, INIFILE, STRFILE, LRTFILE, the task list and the file plan.
void MAG_SETUP(zivazo::RunState& run, MagnonRun& d);

// The set-up, then the stop at the response pass this build does not hold.
void MAGNON_DRIVER(zivazo::RunState& run);

}  // namespace supercond
