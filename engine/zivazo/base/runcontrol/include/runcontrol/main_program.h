#pragma once
// The main program: file groups, control lines, mode choice, hand-over to
// the driver of the chosen mode.

#include "runcontrol/run_state.h"

#include <array>
#include <functional>

namespace zivazo {

using ModeDriver = std::function<void(RunState&)>;

// Drivers indexed by MODE_CODE 1 to 9 (entry 0 unused).
using ModeDrivers = std::array<ModeDriver, 10>;

// Placeholders for the drivers: each ends the run through TERMINATE naming
// its mode as unbound.  The engine's main binds every mode's driver over
// them; a test binds only the ones it drives.
ModeDrivers available_mode_drivers();

// Runs the main program.  Ends through TERMINATE in every ordinary run;
// returns only when a driver returns.
void ZIVAZO_MAIN(RunState& run, const ModeDrivers& drivers);

}  // namespace zivazo
