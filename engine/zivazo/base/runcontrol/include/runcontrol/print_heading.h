#pragma once
// PRINT_HEADING: the final run report every driver and loop ends with.

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"

#include <string_view>

namespace zivazo {

// 40-character name of an exchange-correlation code (0 to 6).
std::string xc_name(int code);

// Prints the report headed by `message` on PRINT_UNIT and ends the run
// normally.  With lift 1 only the separator and the message are printed.
[[noreturn]] void PRINT_HEADING(RunState& run, std::string_view message);
// The same report for an end of another kind (a loop that ran out of
// iterations ends with the report and its own exit status).
[[noreturn]] void PRINT_HEADING(RunState& run, std::string_view message, engine::StopKind kind);

}  // namespace zivazo
