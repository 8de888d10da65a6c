// zivazo: the engine program.  The command line is six '|'-separated fields
// (several process arguments are joined with one blank first); the run's log
// is standard output, flushed line by line.

#include "atomsmode/atoms_driver.h"
#include "bandmode/zivazo_mode.h"
#include "phononmode/phonon_driver.h"
#include "magnonmode/magnon_driver.h"
#include "supercond/supra_mode.h"
#include "engine/run_stop.h"
#include "flexmode/flex_driver.h"
#include "floquetmode/floquet_driver.h"
#include "models/mdl_driver.h"
#include "qmc_fits/qmc_mode.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;

    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_MODELS] = models::MDL_DRIVER;
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        drivers[zivazo::MODE_QMC] = qmc_fits::QMC_DRIVER;
        drivers[zivazo::MODE_ATOMS] = atoms_mode::ATOMS_DRIVER;
        drivers[zivazo::MODE_FLOQUET] = floquetmode::FLOQUET_DRIVER;
        drivers[zivazo::MODE_FLEX] = flexmode::FLEX_DRIVER;
        drivers[zivazo::MODE_SUPRA] = supercond::SUPRA_DRIVER;
        drivers[zivazo::MODE_PHONONS] = phononmode::PHONON_DRIVER;
        drivers[zivazo::MODE_MAGNONS] = magnonmode::MAGNON_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
