#include "engine/run_stop.h"

#include <iostream>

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
