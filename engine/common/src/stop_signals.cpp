#include "engine/stop_signals.h"

#include <atomic>
#include <csignal>

namespace engine {

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void restore_default(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

extern "C" void note_signal(int signal) {
    g_signal.store(signal);
    // The next signal of either kind ends the process without waiting for
    // the poll.
    restore_default(SIGTERM);
    restore_default(SIGINT);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on: the log's pipe must not lose a
    // line to an interrupted write.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int stop_signal() { return g_signal.load(); }

std::string stop_signal_name(int signal) {
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGINT) return "SIGINT";
    return "signal " + std::to_string(signal);
}

namespace testing {
void note_stop_signal(int signal) { g_signal.store(signal); }
}  // namespace testing

}  // namespace engine
