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
// The same with the stop's own message, the run's last line before the stop
// line (where the heading alone would not say why the status is what it is).
[[noreturn]] void PRINT_HEADING(RunState& run, std::string_view message, engine::StopKind kind,
                                std::string_view stop_message);

// The stop message of a run that converged in its last iterations after a
// DMFT loop had ended on its iteration bound ndit unconverged (status 3).
inline constexpr std::string_view DMFT_BOUND_MET =
    "Status 3: a DMFT loop of this run ended on its bound ndit (HUBFILE) unconverged.";

}  // namespace zivazo
