#pragma once
// The supra (superconductivity) mode: its set-up and its driver.

#include "settings/ini_settings.h"
#include "structure/structure_record.h"
#include "supercond/free_energy_file.h"
#include "supercond/linear_response_settings.h"
#include "supercond/supra_settings.h"
#include "supercond/supra_storage.h"

namespace zivazo {
struct RunState;
}

namespace supercond {

// What the supra set-up leaves for its steps.
struct SupraRun {
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    LinearResponseSettings lrt;
    SupraFiles files;
    SuperconductivitySettings sup;
    FreeEnergyFileState fre;
    int run_task = TASK_NONE;  // the supra mode has no run task
    int level = 0;             // the run level the storage step set
};

// The input phase of SUP_SETUP: control strings, INIFILE, STRFILE, LRTFILE
// and the storage step.
void SUP_SETUP(zivazo::RunState& run, SupraRun& d);

// The supra driver: the set-up, then the run stops at the first step this
// build does not hold, naming it.
void SUPRA_DRIVER(zivazo::RunState& run);

}  // namespace supercond
