#pragma once
// The phonon mode's driver.

namespace zivazo {
struct RunState;
}

namespace phononmode {

// The set-up (PHN_SETUP), then the response run (PHN_RESPONSE) with the
// steps this build binds; it stops naming the steps it lacks.
void PHONON_DRIVER(zivazo::RunState& run);

}  // namespace phononmode
