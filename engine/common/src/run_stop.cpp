#include "engine/run_stop.h"

#include <cstddef>
#include <iostream>
#include <string>

namespace engine {

namespace {
// The run's OUTPUT_UNIT; standard output by default.  Per thread: the engine
// runs on one thread, and a tool that solves independent problems on several
// threads (the atomic-data generator) gives each its own log.
thread_local std::ostream* g_output = nullptr;

// The engine's three heads: "Terminated in <X>:", "Warning from <X>:" and
// "Message from <X>::".
void write_block(std::string_view head, std::string_view routine, std::string_view tail,
                 std::initializer_list<std::string_view> lines) {
    std::string first(head);
    first += '<';
    first += routine;
    first += '>';
    first += tail;
    write_line(first);
    for (auto line : lines) write_line(line);
}
}  // namespace

RunStop::RunStop(std::string message, StopKind kind)
    : std::runtime_error(message), message_(std::move(message)), kind_(kind) {}

std::ostream& output() { return g_output ? *g_output : std::cout; }

void set_output(std::ostream* stream) { g_output = stream; }

void write_line(std::string_view line) {
    auto& out = output();
    out << line << '\n';
    out.flush();
}

void TERMINATE(std::string_view message, StopKind kind) { throw RunStop(std::string(message), kind); }

void stop_in(std::string_view routine, std::initializer_list<std::string_view> lines,
             std::string_view message) {
    write_block("Terminated in ", routine, ":", lines);
    TERMINATE(message, StopKind::fatal);
}

void warning_from(std::string_view routine, std::initializer_list<std::string_view> lines) {
    write_block("Warning from ", routine, ":", lines);
}

void message_from(std::string_view routine, std::initializer_list<std::string_view> lines) {
    write_block("Message from ", routine, "::", lines);
}

}  // namespace engine

// BLAS and LAPACK report an illegal argument through xerbla_ and then return
// with the result untouched; the library's own handler only prints a line,
// so a product with a wrong leading dimension would leave zeros behind and
// the run would go on to a wrong answer.  Defined here, in the object every
// engine program links, it takes the place of the library's handler and
// stops the run naming the routine and the argument.
extern "C" void xerbla_(const char* name, const int* info, std::size_t length) {
    std::string routine(name, length);
    routine.erase(routine.find_last_not_of(std::string(" \0", 2)) + 1);
    const std::string what = "Argument " + std::to_string(*info) + " of the BLAS/LAPACK routine " + routine +
                             " has an illegal value.";
    engine::stop_in(routine.empty() ? "BLAS" : routine, {what});
}
