// zivazo: the engine program.  The command line is six '|'-separated fields
// (several process arguments are joined with one blank first); the run's log
// is standard output, flushed line by line.

#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "platform/file_error.h"
#include "platform/prompt.h"
#include "runcontrol/abort_file.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <exception>
#include <iostream>
#include <new>
#include <string_view>

// OpenBLAS, which the engine's libraries link for their basis-sized products
// (its cblas.h declares this only where it is the system's chosen BLAS).
extern "C" void openblas_set_num_threads(int num_threads);
// OpenBLAS's stop of its thread pool (the handler it runs before a fork);
// weak, so a BLAS without it leaves the call out.
extern "C" void blas_thread_shutdown_() __attribute__((weak));

namespace {

// Status of a run refused before it started (no file touched, nothing printed
// on standard output).
constexpr int REFUSED = 2;

// The shell's message boxes: the engine has no window, so the process-wide
// answerer writes them on standard error.
void show_error_box(std::string_view text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::error);
}

}  // namespace

int main(int argc, char** argv) {
    // A run is one thread: OpenBLAS's own threads would busy-wait between
    // the products (for hcp cobalt ten times the CPU time of the band pass,
    // and a slower run on a loaded machine).  The library starts its pool
    // of one thread per processor when it is loaded, before main; with one
    // thread asked for it never hands work to the pool again, so the pool
    // is stopped here rather than left waiting.
    openblas_set_num_threads(1);
    if (blas_thread_shutdown_) blas_thread_shutdown_();
    const std::string line = zivazo::join_arguments(argc, argv);
    auto fields = zivazo::parse_command_line(line);
    if (!fields) {
        show_error_box(zivazo::WRONG_COMMAND_LINE);
        return REFUSED;
    }

    zivazo::RunState run;
    if (auto refusal = zivazo::prepare_run(*fields, run)) {
        show_error_box(*refusal);
        return REFUSED;
    }
    kernels::set_kernel_output(engine::output());

    try {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
        zivazo::flush_written_files();
        zivazo::REMOVE_ABORT_FILE(run);
        run.lock.release();
        return 0;  // a driver that found nothing to do: no stop line
    } catch (const engine::RunStop& stop) {
        return zivazo::perform_orderly_stop(run, stop);
    } catch (const kernels::KernelStop& stop) {
        return zivazo::perform_orderly_stop(run, engine::RunStop(stop.message(), engine::StopKind::fatal));
    } catch (const std::bad_alloc&) {
        engine::write_line(" Memory allocation problem detected by");
        engine::write_line(" the system.");
        return zivazo::perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    } catch (const platform::FileError& error) {
        // A full disk or a folder made read-only: the file and the system's
        // reason, which the user can act on.
        engine::write_line(std::string(" ") + error.what());
        return zivazo::perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    } catch (const std::exception& error) {
        engine::write_line(std::string(" Internal error: ") + error.what());
        return zivazo::perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    }
}
