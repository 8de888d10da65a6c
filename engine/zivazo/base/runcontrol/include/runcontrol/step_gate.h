#pragma once
// The step gate, the abort poll, the CPU clock and the step lines that frame
// every named step of a run.

#include "runcontrol/run_state.h"

#include <string>
#include <string_view>
#include <utility>

namespace zivazo {

// The step name as the gate and the step lines show it: 8 characters.
std::string step_name8(std::string_view name);

// CHECK_ABORT: when the abort file is a regular file other than the run's
// own files, deletes it and ends the run with "Aborted.".  Its content is
// never read.  A file that cannot be deleted ends the run as a fatal stop
// that says so.  A SIGTERM or SIGINT received (engine/stop_signals.h) ends
// the run the same way, naming the signal.
void CHECK_ABORT(const RunState& run);

// STEP_GATE: polls the abort file; without trace, runs every step.  In trace
// mode asks (on the terminal) or reads (from the control file, one answer per
// line after the three control lines) y, n or s.  Returns whether the step runs.
bool STEP_GATE(RunState& run, std::string_view step);

// CPU time of the process so far, in seconds.
void LIB_CPUTIME(double& seconds);

// "***** <step8> <word8>; CPU : <F12.5>; CUR/MAX mem.(Mb): <F10.3>/<F10.3>"
std::string step_line(std::string_view step, std::string_view word, double cpu, double cur_mb,
                      double max_mb);

// Prints the step line on PRINT_UNIT with the current CPU time and memory.
void print_step_line(RunState& run, std::string_view step, bool finished);

// A timed step: the "started " line, the work, the "finished" line.
template <class Work>
void timed_step(RunState& run, std::string_view step, Work&& work) {
    print_step_line(run, step, false);
    std::forward<Work>(work)();
    print_step_line(run, step, true);
}

}  // namespace zivazo
