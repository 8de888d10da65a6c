/*
 * Picks the streams of a run: input from the open control file unless the terminal is selected,
 * printed lines to the open output file when it is the print unit, otherwise to the engine's
 * output.
 */
#include "runcontrol/run_state.h"

#include "engine/run_stop.h"

#include <iostream>

namespace zivazo {

std::istream& RunState::input() {
    if (!input_is_terminal() && control.is_open()) return control;
    return terminal ? *terminal : std::cin;
}

std::ostream& RunState::print_unit() {
    if (files.PRINT_UNIT == OUTFILE_UNIT && outfile.is_open()) return outfile;
    return engine::output();
}

void print_line(RunState& run, std::string_view line) {
    auto& out = run.print_unit();
    out << line << '\n';
    out.flush();
}

}  // namespace zivazo
