/*
 * Formats solver diagnostics: check_line returns one line for the caller to write, while
 * stop_on_allocation writes its message itself and then ends the run.
 */
#include "list_output.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

namespace numlib::detail {

namespace {
// A double as a list-directed write shows it: 17 significant digits.
std::string free_real(double v) { return kernels::format_G(v, 25, 17); }
}  // namespace

// Gives a blank, the text, the value as (re,im), then both indices 12 columns wide; the indices
// are printed as passed, so the caller chooses their base.
std::string check_line(std::string_view text, std::complex<double> value, int i, int j) {
    std::string line = " ";
    line += text;
    line += " (";
    line += free_real(value.real());
    line += ',';
    line += free_real(value.imag());
    line += ')';
    line += kernels::format_I(i, 12);
    line += kernels::format_I(j, 12);
    return line;
}

// megabytes is the size of the refused array, already converted from bytes.
void stop_on_allocation(std::string_view routine, std::string_view array_name, double megabytes) {
    std::string head = "Terminated in <";
    head += routine;
    head += ">::";
    engine::write_line(head);
    engine::write_line("Memory allocation problem detected by");
    std::string which = "the system. Real array ";
    which += array_name;
    which += " of the size:";
    engine::write_line(which);
    engine::write_line(free_real(megabytes) + " Mbyte");
    engine::write_line("cannot be allocated.");
    engine::TERMINATE(" ");
}

}  // namespace numlib::detail
