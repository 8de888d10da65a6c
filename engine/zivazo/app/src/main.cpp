// zivazo: the engine program.  The command line is six '|'-separated fields
// (several process arguments are joined with one blank first); the run's log
// is standard output, flushed line by line.

#include "atoms_mode/atoms_driver.h"
#include "bandmode/zivazo_mode.h"
#include "phonons/phonon_mode.h"
#include "supercond/magnon_mode.h"
#include "supercond/supra_mode.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "floquetmode/floquet_driver.h"
#include "kernels/charconv.h"
#include "models/mdl_driver.h"
#include "qmc_fits/qmc_mode.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <iostream>
#include <string_view>

// OpenBLAS, which the engine's libraries link for their basis-sized products
// (its cblas.h declares this only where it is the system's chosen BLAS).
extern "C" void openblas_set_num_threads(int num_threads);
// OpenBLAS's stop of its thread pool (the handler it runs before a fork);
// weak, so a BLAS without it leaves the call out.
extern "C" void blas_thread_shutdown_() __attribute__((weak));

int main(int argc, char** argv) {
    engine::rest_idle_threads(argv);
    // BLAS runs on the thread that calls it (the k-point loops have their
    // own OpenMP threads): OpenBLAS's own threads would busy-wait between
    // the products (for hcp cobalt ten times the CPU time of the band pass,
    // and a slower run on a loaded machine).  The library starts its pool
    // of one thread per processor when it is loaded, before main; with one
    // thread asked for it never hands work to the pool again, so the pool
    // is stopped here rather than left waiting.
    openblas_set_num_threads(1);
    if (blas_thread_shutdown_) blas_thread_shutdown_();
    zivazo::RunState run;
    if (auto refused = zivazo::start_run(argc, argv, run)) return *refused;
    kernels::set_kernel_output(engine::output());

    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_MODELS] = models::MDL_DRIVER;
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        drivers[zivazo::MODE_QMC] = qmc_fits::QMC_DRIVER;
        drivers[zivazo::MODE_ATOMS] = atoms_mode::ATOMS_DRIVER;
        drivers[zivazo::MODE_FLOQUET] = floquetmode::FLOQUET_DRIVER;
        drivers[zivazo::MODE_SUPRA] = supercond::SUPRA_DRIVER;
        drivers[zivazo::MODE_PHONONS] = phonons::PHONON_DRIVER;
        drivers[zivazo::MODE_MAGNONS] = supercond::MAGNON_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
