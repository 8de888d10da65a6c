#pragma once
// The phonon mode's driver.

namespace zivazo {
struct RunState;
}

namespace phononmode {

// The set-up (PHN_SETUP), then the stop at the response pass, naming the
// response loop this build does not hold.
void PHONON_DRIVER(zivazo::RunState& run);

}  // namespace phononmode
