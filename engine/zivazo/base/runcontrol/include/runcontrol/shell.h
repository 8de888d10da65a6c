#pragma once
// The engine's application shell: the command line of six '|'-separated
// fields, the checks of the paths it carries, and their transfer into the
// file table before the main program runs.

#include "runcontrol/run_state.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

inline constexpr std::string_view WRONG_COMMAND_LINE =
    "Cannot execute Zivazo, wrong command line passed";
inline constexpr int DIRECTORY_LIMIT = 100;
// Status of a run refused before it started (no file touched, nothing printed
// on standard output).
inline constexpr int REFUSED_STATUS = 2;

// The shell's message boxes: the engine has no window, so the process-wide
// answerer writes them on standard error.
void show_error_box(std::string_view text);

// Several process arguments make one command line, joined with one blank.
std::string join_arguments(int argc, const char* const* argv);

// The non-empty fields of a command line: a run of '|' is one separator, and
// CR, LF and NUL characters in front of a field are skipped.
std::vector<std::string> split_command_fields(std::string_view line);

// The six fields: working directory, scratch directory, atomic-data
// directory, control file, log file (unused), abort file.
using CommandFields = std::array<std::string, 6>;

// The fields of an acceptable command line, or nothing when it does not hold
// exactly six non-empty fields.
std::optional<CommandFields> parse_command_line(std::string_view line);

// CheckPathSyntax: a non-empty path gets a final '/' when it has none.
std::string normalise_directory(std::string_view path);

// RunEngine up to the main program: checks the lengths of the paths, changes
// to the working directory, sets the start-up defaults and writes the
// command-line values into the file table.  Returns the refusal message when
// a path is refused; the run state is then left with nothing of the fields.
std::optional<std::string> prepare_run(const CommandFields& fields, RunState& run);

// The start of an engine program: joins and splits the process arguments
// and prepares the run.  A refused command line or path is shown in the
// message box and its exit status (REFUSED_STATUS) returned; nothing is
// returned when the run may go on.
std::optional<int> start_run(int argc, const char* const* argv, RunState& run);

// The start of either engine's process: the idle threads rest (the process
// may restart itself for that), the BLAS runs on the calling thread, the
// heap keeps freed large blocks, start_run, SIGTERM and SIGINT become
// abort requests, and the kernels write to the run's output.  Returns start_run's exit status of a refused start.
std::optional<int> start_engine_process(int argc, char** argv, RunState& run);

}  // namespace zivazo
