#pragma once
// The end of every run, performed where the run's stop is caught: scratch
// files deleted, files closed, the closing message and the stop line.

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"

#include <ctime>
#include <functional>

namespace zivazo {

// Exit status of the process for a stop: 0 for a normal end or an abort,
// 1 for a fatal stop, 3 for a loop that reached its iteration bound.
int exit_status(engine::StopKind kind);

// Flushes to disk the files the run rewrote without a flush each time (the
// loop's data files); a file that cannot be flushed is named on the output.
void flush_written_files();

// TERMINATE's orderly part.  Returns the exit status.
int perform_orderly_stop(RunState& run, const engine::RunStop& stop);
int perform_orderly_stop(RunState& run, const engine::RunStop& stop, const std::tm& when);

// Runs a program's main routine and ends it however it ends: a stop, a
// kernel's stop, exhausted memory, a file the system refused or any other
// failure goes through the orderly stop; a main routine that returns (a
// driver that found nothing to do) ends without a stop line.  Returns the
// exit status.
int run_to_orderly_stop(RunState& run, const std::function<void()>& main_routine);

}  // namespace zivazo
