#pragma once
// SIGTERM and SIGINT end a run as the abort file does.  The handler only
// notes the signal; the run's next abort poll performs the orderly stop
// (scratch and lock files removed, the stop line, status 0), because nothing
// of that may run inside a signal handler.  A second signal of either kind
// takes the system's default action, so a run that polls too rarely can
// still be ended at once.

#include <string>

namespace engine {

// Installs the handler for SIGTERM and SIGINT (once per process).
void catch_stop_signals();

// The stop signal received so far, 0 when none.
int stop_signal();

// The signal's name as the messages show it: "SIGTERM", "SIGINT".
std::string stop_signal_name(int signal);

namespace testing {
// Notes `signal` as the handler would; 0 forgets a noted signal.
void note_stop_signal(int signal);
}  // namespace testing

}  // namespace engine
