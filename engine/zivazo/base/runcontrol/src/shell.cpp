/*
 * Turns the command line into a ready RunState, or into an error box and a refusal status.
 * start_engine_process calls start_run, which joins the arguments, splits them at the bars into
 * six fields and hands these to prepare_run for checking. At these three levels an empty result
 * means that the run may go on; for parse_command_line it is the other way round, and an empty
 * result is the refusal.
 */
#include "runcontrol/shell.h"

#include <filesystem>
#include <system_error>

#include "engine/heap_policy.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "engine/stop_signals.h"
#include "kernels/charconv.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "runcontrol/abort_file.h"
#include "lorvex/text_split.h"

namespace zivazo {

namespace {

std::string too_long(std::string_view what, std::string_view path, int limit) {
    std::string text = "Path to ";
    text += what;
    text += ' ';
    text += path;
    text += "\nhas too many symbols. Limited to ";
    text += std::to_string(limit);
    text += " characters.";
    return text;
}

// The control and abort names are kept in blank-padded settings, where
// trailing blanks are padding: "terminal " is the console, "case.ctr " the
// file case.ctr.
std::string without_padding(const std::string& name) {
    // For a name of blanks only, the search gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

void show_error_box(std::string_view text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::error);
}

// The shell has already split the line at blanks: a directory "/my case" given without quotes
// arrives in two arguments and is put together again here with a single blank.
std::string join_arguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

std::vector<std::string> split_command_fields(std::string_view line) {
    const std::string text(line);
    const int last = lorvex::ReadStringInfo(text, '|');
    // last is an index, not a count: the six fields of a full command line need last equal to 5.
    std::vector<std::string> fields(static_cast<std::size_t>(last + 1));
    lorvex::ReadStringData(text, last, fields, '|');
    return fields;
}

std::optional<CommandFields> parse_command_line(std::string_view line) {
    auto fields = split_command_fields(line);
    if (fields.size() != 6) return std::nullopt;
    CommandFields six;
    for (std::size_t i = 0; i < 6; ++i) six[i] = std::move(fields[i]);
    return six;
}

std::string normalise_directory(std::string_view path) {
    std::string out(path);
    lorvex::CheckPathSyntax(out);
    return out;
}

// Returns the text of the refusal, or nothing when the run may start. run.files is written only
// after the last check, so a refusal leaves it as it was; on success the whole process has moved
// to the working directory.
std::optional<std::string> prepare_run(const CommandFields& f, RunState& run) {
    const std::string& work_dir = f[0];
    const std::string& scratch = f[1];
    const std::string& atomic = f[2];
    const std::string control = without_padding(f[3]);
    const std::string abort_file = without_padding(f[5]);

    std::string scratch_dir = normalise_directory(scratch);
    std::string atomic_dir = normalise_directory(atomic);
    if (scratch.size() > static_cast<std::size_t>(DIRECTORY_LIMIT))
        return too_long("scratch directory", scratch_dir, DIRECTORY_LIMIT);
    if (atomic.size() > static_cast<std::size_t>(DIRECTORY_LIMIT))
        return too_long("Nuvrel directory", atomic_dir, DIRECTORY_LIMIT);
    // The engine keeps these names in 130-character settings; a cut name could
    // address another file, so an over-long one is refused instead.
    if (control.size() > static_cast<std::size_t>(NAME_LIMIT))
        return too_long("control file", control, NAME_LIMIT);
    if (abort_file.size() > static_cast<std::size_t>(NAME_LIMIT))
        return too_long("abort file", abort_file, NAME_LIMIT);

    // Every relative name of the run is read in the working directory: one
    // that cannot be entered would make the run read same-named files from
    // wherever it was started, so it is refused.
    {
        std::error_code error;
        std::filesystem::current_path(std::filesystem::path(work_dir), error);
        if (error) return "Cannot change to the working directory " + work_dir + ":\n" + error.message();
    }
    // Compared after the change of directory, so that relative names are resolved where the run
    // will use them. The console is left out because it is no file the poll could delete.
    if (control != "terminal" && same_file(abort_file, control))
        return "The abort file " + abort_file + " is the control file " + control +
               ".\nName another abort file: the abort poll deletes the file it finds.";

    // The defaults come first, so that the names from the command line replace them and not the
    // reverse.
    SET_DEFAULTS(run.files);
    // Plain concatenation, so atomic_dir has to end in its separator: "/db/" gives "/db/str.",
    // while "/db" would give "/dbstr.".
    run.files.STR_PREFIX = atomic_dir + "str.";
    run.files.RAT_PREFIX = atomic_dir + "rat.";
    run.files.LMT_PREFIX = atomic_dir + "lmt.";
    run.files.DEN_PREFIX = atomic_dir + "den.";
    run.files.CONTROL_NAME = control;
    run.files.ABORT_NAME = abort_file;
    run.files.SCRATCH_DIR = scratch_dir;
    run.files.INPUT_UNIT = control == "terminal" ? run.files.TERMINAL_UNIT : CONTROL_UNIT;
    return std::nullopt;
}

// A value is the status to exit with, after the user has seen the reason in the error box; without
// a value, run is filled in.
std::optional<int> start_run(int argc, const char* const* argv, RunState& run) {
    auto fields = parse_command_line(join_arguments(argc, argv));
    if (!fields) {
        show_error_box(WRONG_COMMAND_LINE);
        return REFUSED_STATUS;
    }
    if (auto refusal = prepare_run(*fields, run)) {
        show_error_box(*refusal);
        return REFUSED_STATUS;
    }
    return std::nullopt;
}

std::optional<int> start_engine_process(int argc, char** argv, RunState& run) {
    engine::blas_on_calling_thread();
    engine::keep_freed_pages();
    if (auto refused = start_run(argc, argv, run)) return refused;
    // Reached only by an accepted run. From here on CHECK_ABORT learns of a signal through
    // stop_signal and ends the run in order.
    engine::catch_stop_signals();
    kernels::set_kernel_output(engine::output());
    return std::nullopt;
}

}  // namespace zivazo
