/*
 * Guards the run's files against the abort poll by working out whether the abort name addresses
 * one of them. The stop at start-up and the removal at the end both ask run_file_named, which puts
 * the control file and the project's files through same_file.
 */
#include "runcontrol/abort_file.h"

#include "engine/run_stop.h"

#include <filesystem>
#include <system_error>

namespace zivazo {

namespace fs = std::filesystem;

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool equal = fs::equivalent(a, b, ec);
        if (!ec) return equal;
    }
    // Reached when a file is missing or the comparison failed: the paths are then compared as
    // text, so "./x.ini" and "x.ini" match before either file exists.
    const fs::path left = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && left == right;
}

std::optional<std::string> run_file_named(const RunState& run, const std::string& name) {
    if (run.files.CONTROL_NAME != "terminal" && same_file(name, run.files.CONTROL_NAME))
        return run.files.CONTROL_NAME;
    if (run.project.empty()) return std::nullopt;
    for (const FileGroup& group : run.files.groups) {
        for (const std::string& code : group.codes) {
            // The project's own abort kind may serve as the abort file: for project "fe", "fe.abr"
            // is allowed while "fe.ini" is reported.
            if (code == "abr") continue;
            const std::string own = file_name(run.project, code);
            if (same_file(name, own)) return own;
        }
    }
    return std::nullopt;
}

void REMOVE_ABORT_FILE(const RunState& run) {
    if (run.files.ABORT_NAME.empty() || run_file_named(run, run.files.ABORT_NAME)) return;
    std::error_code ec;
    if (fs::is_regular_file(run.files.ABORT_NAME, ec)) fs::remove(run.files.ABORT_NAME, ec);
}

void CHECK_ABORT_NAME(const RunState& run) {
    if (auto own = run_file_named(run, run.files.ABORT_NAME)) {
        engine::stop_in("VEKINP", {"The abort file " + run.files.ABORT_NAME + " is the run's file " + *own + ".",
                                   "Name another abort file: the abort poll deletes the file it finds."});
    }
}

}  // namespace zivazo
