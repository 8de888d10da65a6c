#pragma once
// Every end of an engine run, normal or not, travels as a RunStop exception up
// to main, which performs the orderly stop (scratch files deleted, closing
// message, stop line) and chooses the exit status from the kind.

#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class StopKind {
    normal,   // a driver or loop finished (PRINT_HEADING and friends)
    aborted,  // the abort file was found, or "s" at the step gate
    fatal,    // a routine met a condition it cannot continue from
    not_converged,  // a self-consistency loop reached its iteration bound
    refused,  // the run cannot start: its case is in use by another run
};

class RunStop : public std::runtime_error {
public:
    RunStop(std::string message, StopKind kind);
    const std::string& message() const noexcept { return message_; }
    StopKind kind() const noexcept { return kind_; }

private:
    std::string message_;
    StopKind kind_;
};

// OUTPUT_UNIT: standard output unless a run redirects it.  Every line is
// flushed, because the workbench shows the log live through a pipe.
std::ostream& output();
void set_output(std::ostream* stream);  // nullptr restores standard output; per thread
void write_line(std::string_view line);

// TERMINATE: never returns; the stop is performed where RunStop is caught.
[[noreturn]] void TERMINATE(std::string_view message, StopKind kind = StopKind::fatal);

// The common fatal form: "Terminated in <ROUTINE>:", the explanation lines,
// then TERMINATE with the short message.
[[noreturn]] void stop_in(std::string_view routine, std::initializer_list<std::string_view> lines,
                          std::string_view message = " ");

// "Warning from <ROUTINE>:" / "Message from <ROUTINE>::" followed by their lines.
void warning_from(std::string_view routine, std::initializer_list<std::string_view> lines);
void message_from(std::string_view routine, std::initializer_list<std::string_view> lines);

}  // namespace engine
