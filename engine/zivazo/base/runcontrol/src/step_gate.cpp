/*
 * Gives a run its checkpoints between steps: the poll for a stop request, the question whether to
 * carry out a step, and the progress line with CPU time and memory. STEP_GATE polls through
 * CHECK_ABORT first and asks only when run.trace is set. The answers come from run.input(), where
 * the control file stays open after VEKINP has read its lines, so a traced run needs its answers
 * there in the order of its steps.
 */
#include "runcontrol/step_gate.h"

#include "engine/run_stop.h"
#include "engine/stop_signals.h"
#include "runcontrol/abort_file.h"
#include "kernels/fortran_format.h"

#include <ctime>
#include <filesystem>
#include <istream>
#include <system_error>

namespace zivazo {

namespace {

void prompt(std::string_view text) {
    auto& out = engine::output();
    out << text;
    out.flush();
}

// One answer line; the end of the input cannot answer a gate, so the run
// stops rather than guessing.
std::string read_answer(RunState& run, std::string_view step) {
    std::string line;
    if (!std::getline(run.input(), line)) {
        engine::stop_in("STEP_GATE",
                        {run.input_is_terminal()
                             ? " The terminal input ended before the step " + step_name8(step) +
                                   " was answered."
                             : " The control file " + run.files.CONTROL_NAME +
                                   " holds no answer for the step " + step_name8(step) + "."});
    }
    // A control file with CRLF line ends leaves a carriage return here, which would turn an empty
    // line, a yes, into an unknown symbol.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

// Cuts or pads to exactly 8 characters, "STR" to STR and five blanks, which keeps the columns of
// the step lines aligned.
std::string step_name8(std::string_view name) {
    std::string s(name.substr(0, std::min<std::size_t>(name.size(), 8)));
    s.resize(8, ' ');
    return s;
}

// A signal is looked at before the file and gets a line of its own, since both causes end with the
// same "Aborted." message. A signal therefore leaves an existing abort file untouched at this
// point.
void CHECK_ABORT(const RunState& run) {
    if (const int signal = engine::stop_signal()) {
        engine::write_line(" " + engine::stop_signal_name(signal) + " received: the run stops as for the abort file.");
        engine::TERMINATE("Aborted.", engine::StopKind::aborted);
    }
    std::error_code ec;
    const std::filesystem::path abort_file(run.files.ABORT_NAME);
    // Only a regular file asks for an abort: a folder, a device or "." never
    // does, and none of the run's own files is ever deleted here.
    if (!std::filesystem::is_regular_file(abort_file, ec)) return;
    if (run_file_named(run, run.files.ABORT_NAME)) return;
    // remove returns false without an error code when the file vanished after the test above; that
    // is the second of the two reasons given below.
    if (!std::filesystem::remove(abort_file, ec) || ec) {
        // A file left behind would abort every later run at its first poll.
        engine::stop_in("CHECK_ABORT",
                        {"The abort file " + run.files.ABORT_NAME + " was found but cannot be removed:",
                         ec ? ec.message() : std::string("it disappeared while it was removed"),
                         "Remove it before the next run."});
    }
    engine::TERMINATE("Aborted.", engine::StopKind::aborted);
}

// True tells the caller to carry out the step, false to skip it.
bool STEP_GATE(RunState& run, std::string_view step) {
    CHECK_ABORT(run);
    if (!run.trace) return true;
    const bool console = run.input_is_terminal();
    for (;;) {
        if (console) prompt(" Proceed with CALL to subroutite " + step_name8(step) + " ? [y/n/s]:");
        std::string answer = read_answer(run, step);
        // Only the first character counts, and an empty line, a blank or a tab there means yes. So
        // "no" skips the step, but " no" with a leading blank runs it.
        char c = answer.empty() ? ' ' : (answer[0] == '\t' ? ' ' : answer[0]);
        switch (c) {
            case 'y': case 'Y': case ' ':
                return true;
            case 'n': case 'N':
                if (console) engine::write_line(" Avoiding this call may throw an exception.");
                return false;
            case 's': case 'S':
                // TERMINATE does not return, so this case cannot run on into the default.
                engine::TERMINATE("Program stopped.", engine::StopKind::aborted);
            default:
                // An unknown answer from a control file is passed over in silence and the next
                // line is tried, until one fits or read_answer stops the run at the end of the
                // file.
                if (console) {
                    engine::write_line(std::string(" Input symbol ") + c + " not recognized.");
                    engine::write_line(" Please specify either [Y]es, [N]o, or [S]top.");
                }
        }
    }
}

// The process clock adds up the time of all threads: four busy threads add about 4 s for each
// second that passes.
void LIB_CPUTIME(double& seconds) {
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0)
        seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    else
        seconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string step_line(std::string_view step, std::string_view word, double cpu, double cur_mb,
                      double max_mb) {
    std::string line = "***** " + step_name8(step) + " " + step_name8(word);
    line += "; CPU : " + kernels::format_F(cpu, 12, 5);
    line += "; CUR/MAX mem.(Mb): " + kernels::format_F(cur_mb, 10, 3);
    line += "/" + kernels::format_F(max_mb, 10, 3);
    return line;
}

void print_step_line(RunState& run, std::string_view step, bool finished) {
    double cpu = 0.0;
    LIB_CPUTIME(cpu);
    print_line(run, step_line(step, finished ? "finished" : "started ", cpu, run.files.memory.current(),
                              run.files.memory.peak()));
}

}  // namespace zivazo
