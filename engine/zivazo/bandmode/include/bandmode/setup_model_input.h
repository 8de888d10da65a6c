#pragma once
// The model-input steps of the band-mode set-up: HUBFILE (correlated
// states) and HOPFILE (tight-binding hoppings), each read only when the
// storage check marked it as used.

#include "bandmode/zivazo_mode.h"

#include <string>

namespace bandmode {

// The HUBFILE scheme the storage check asks for.  The plain scheme ("lda",
// no correlated states) has its loop steps in this build, and with the
// tight-binding method (4) the DMFT schemes ima, rat and rea: any other
// stops the run naming the scheme.
int band_hub_scheme(const std::string& hubfile, int method);

void read_hub(zivazo::RunState& run, BandModeRun& d);  // HUB_READHUB, HUB_ECHOHUB
void read_hop(zivazo::RunState& run, BandModeRun& d);  // HOP_READHOP

}  // namespace bandmode
