/*
 * Reads the project string, INPINFO and RUNMODE, in that order, into the run state. Each line
 * comes through read_control_line, which evens out line ends and tabs, and a failed check goes to
 * refuse, which never returns, so the code after a check can rely on it.
 */
#include "runcontrol/control_file.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "runcontrol/run_clock.h"

#include <filesystem>
#include <initializer_list>
#include <istream>
#include <system_error>

namespace zivazo {

namespace {

// VEKINP writes its messages as free-form lines, each after one blank.
[[noreturn]] void refuse(std::initializer_list<std::string_view> lines) {
    engine::write_line(" Terminated in <VEKINP>:");
    for (auto line : lines) engine::write_line(" " + std::string(line));
    engine::TERMINATE(" ");
}

std::string read_control_line(RunState& run, std::string_view prompt, std::string_view what) {
    if (run.input_is_terminal()) {
        auto& out = engine::output();
        out << ' ' << prompt;
        out.flush();
    }
    std::string line;
    // An empty line still counts as a line, and so does a last line without a line end; only input
    // with nothing left is refused.
    if (!std::getline(run.input(), line)) {
        if (run.input_is_terminal())
            refuse({"The terminal input ended before the " + std::string(what) + " line."});
        refuse({"Control file " + run.files.CONTROL_NAME + " ends before its " + std::string(what) +
                " line."});
    }
    // A file with CR LF line ends leaves the CR here, and in the project line it would become part
    // of every file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto& c : line)
        if (c == '\t') c = ' ';
    return line;
}

}  // namespace

void VEKINP(RunState& run) {
    if (run.files.CONTROL_NAME != "terminal") {
        std::error_code ec;
        // A folder of that name is refused as well as a missing file; the error code keeps the
        // test from throwing.
        if (!std::filesystem::is_regular_file(run.files.CONTROL_NAME, ec))
            refuse({"Control file " + run.files.CONTROL_NAME + " not found.", "Set to <<terminal>> for terminal input."});
        run.control.open(run.files.CONTROL_NAME);
        if (!run.control.is_open())
            refuse({"Control file " + run.files.CONTROL_NAME + " cannot be opened."});
    }
    START_BANNER(engine::output());

    std::string project = read_control_line(run, "PROJECT? ", "project");
    // The project string names every file of the run: a cut one could address
    // other files, so a string that does not fit is refused.
    std::string squeezed = project;
    kernels::SQUEEZE_BLANKS(squeezed, static_cast<int>(squeezed.size()));
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased and the empty test below catches it.
    squeezed.erase(squeezed.find_last_not_of(' ') + 1);
    if (squeezed.empty())
        refuse({"Project string is blank.", "It should contain project title and its location"});
    // Exactly 130 characters pass; 131 are refused.
    if (squeezed.size() > static_cast<std::size_t>(NAME_LENGTH))
        refuse({"Project string is longer than 130 characters:", squeezed});
    run.project = squeezed;

    // Each call consumes the next input line, so these two statements cannot change places. Blank
    // lines are accepted here, unlike for the project string.
    run.INPINFO = padded(read_control_line(run, "INPINFO? ", "INPINFO"), NAME_LENGTH);
    run.RUNMODE = padded(read_control_line(run, "RUNMODE? ", "RUNMODE"), NAME_LENGTH);
}

std::string control_source(const RunState& run) {
    return run.files.CONTROL_NAME == "terminal" ? std::string("the terminal") : "control file " + run.files.CONTROL_NAME;
}

}  // namespace zivazo
