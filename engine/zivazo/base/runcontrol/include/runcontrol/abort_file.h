#pragma once
// The abort file and the run's own files.  The abort poll deletes the file it
// finds, so the abort name must never address a file the run reads: the
// control file, INIFILE or any other file named after the project.

#include "runcontrol/run_state.h"

#include <optional>
#include <string>

namespace zivazo {

// True when both names address the same file: the same existing file, or
// the same absolute path once "." and ".." are resolved.
bool same_file(const std::string& a, const std::string& b);

// The run's own file (the control file, or the project's file of any kind
// but the abort kind "abr") that `name` addresses, if any.  Files named after
// the project are known once the control file has given the project string.
std::optional<std::string> run_file_named(const RunState& run, const std::string& name);

// Ends the run as a fatal stop when the abort name addresses one of the
// run's own files.  Run once the project string is known.
void CHECK_ABORT_NAME(const RunState& run);

// The orderly stop's removal of the abort file, whatever ended the run: one
// made after the last poll would otherwise stop the next run at once.  Only
// a regular file that is none of the run's own files is removed.
void REMOVE_ABORT_FILE(const RunState& run);

}  // namespace zivazo
