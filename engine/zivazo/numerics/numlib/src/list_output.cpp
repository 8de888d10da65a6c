/*
 * Composes the text of one check message, and writes the fixed allocation-failure report line by
 * line through the engine before stopping the run.
 */
#include "list_output.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

namespace numlib::detail {

std::string check_line(std::string_view text, std::complex<double> value, int i, int j) {
    std::string line = " ";
    line += text;
    line += ' ';
    line += kernels::list_directed_complex(value);
    // No blank is added here, so any gap before the indices comes from list_directed_int.
    line += kernels::list_directed_int(i);
    line += kernels::list_directed_int(j);
    return line;
}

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
    engine::write_line(kernels::list_directed_real(megabytes) + " Mbyte");
    engine::write_line("cannot be allocated.");
    // Control must not pass this call, as the header declares the function noreturn.
    engine::TERMINATE(" ");
}

}  // namespace numlib::detail
