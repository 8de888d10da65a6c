#pragma once
// The magnon mode's driver: its set-up, then the response run of the
// response drivers' sequence with the magnon pieces.

namespace zivazo {
struct RunState;
}

namespace magnonmode {

void MAGNON_DRIVER(zivazo::RunState& run);

}  // namespace magnonmode
