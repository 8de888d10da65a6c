#include "runcontrol/orderly_stop.h"

#include "kernels/charconv.h"
#include "engine/setup_writes.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "engine/work_poll.h"
#include "runcontrol/abort_file.h"
#include "runcontrol/run_clock.h"
#include "runcontrol/step_gate.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace zivazo {

int exit_status(engine::StopKind kind) {
    if (kind == engine::StopKind::fatal) return 1;
    // Scripts and the suite tell a run that ran out of iterations from one
    // that converged.
    if (kind == engine::StopKind::not_converged) return 3;
    if (kind == engine::StopKind::refused) return 2;
    return 0;
}

void flush_written_files() {
    for (const std::string& failure : platform::flush_deferred_files()) engine::write_line(" " + failure);
}

namespace {

// A run that ends as planned (or at its iteration bound) writes back the
// settings files its set-up kept; a run that stopped, was aborted or refused
// before its set-up ended leaves them as the user wrote them.
void settle_settings_rewrites(engine::StopKind kind) {
    if (kind == engine::StopKind::normal || kind == engine::StopKind::not_converged) {
        try {
            engine::commit_setup_writes();
        } catch (const engine::RunStop& failed) {
            engine::write_line(" " + failed.message());
        }
        return;
    }
    for (const std::string& path : engine::drop_setup_writes())
        engine::write_line(" " + path + ": not written back, the run stopped before its set-up was complete.");
}

}  // namespace

int perform_orderly_stop(RunState& run, const engine::RunStop& stop) {
    return perform_orderly_stop(run, stop, local_now());
}

int perform_orderly_stop(RunState& run, const engine::RunStop& stop, const std::tm& when) {
    engine::delete_scratch_files(run.scratch);
    // An abort file made after the last poll would stop the next run at
    // once; a refused run leaves the abort file to the run that holds the case.
    if (stop.kind() != engine::StopKind::refused) REMOVE_ABORT_FILE(run);
    run.lock.release();
    // Flushed before the listing reports the end.
    flush_written_files();
    if (run.control.is_open()) run.control.close();  // the control file stays on disk
    if (run.outfile.is_open()) {
        run.outfile.close();
        if (!run.keep_outfile && !run.outfile_path.empty()) {
            std::error_code ec;
            std::filesystem::remove(run.outfile_path, ec);
        }
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    }
    std::string message = stop.message();
    message.erase(message.find_last_not_of(' ') + 1);
    engine::write_line(" " + message);
    settle_settings_rewrites(stop.kind());
    engine::write_line(stop_line(when));
    return exit_status(stop.kind());
}

int run_to_orderly_stop(RunState& run, const std::function<void()>& main_routine) {
    try {
        // The kernels' long loops poll the abort file (and a stop signal)
        // through this.
        engine::LongWorkPoll poll([&run] { CHECK_ABORT(run); });
        engine::open_setup();
        main_routine();
        engine::commit_setup_writes();
        flush_written_files();
        REMOVE_ABORT_FILE(run);
        run.lock.release();
        return 0;
    } catch (const engine::RunStop& stop) {
        return perform_orderly_stop(run, stop);
    } catch (const kernels::KernelStop& stop) {
        return perform_orderly_stop(run, engine::RunStop(stop.message(), engine::StopKind::fatal));
    } catch (const std::bad_alloc&) {
        engine::write_line(" Memory allocation problem detected by");
        engine::write_line(" the system.");
        return perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    } catch (const platform::FileError& error) {
        // A full disk or a folder made read-only: the file and the system's
        // reason, which the user can act on.
        engine::write_line(std::string(" ") + error.what());
        return perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    } catch (const std::exception& error) {
        engine::write_line(std::string(" Internal error: ") + error.what());
        return perform_orderly_stop(run, engine::RunStop(" ", engine::StopKind::fatal));
    }
}

}  // namespace zivazo
