#pragma once
// The space inversion among the elements of the run's space group (the
// rotation minus the unit matrix): the image of each atom and the lattice
// shift that goes with it, as the parities at the time-reversal invariant
// momenta read them.

#include "bandmode/zivazo_mode.h"

#include <array>
#include <vector>

namespace bandmode {

struct InversionMap {
    std::vector<int> image;                    // by atom: the image atom, both from 1
    std::vector<std::array<double, 3>> shift;  // by atom: the lattice shift, units of the lattice constant
    bool found() const { return !image.empty(); }
};

// Empty when the group has no inversion.
InversionMap find_inversion(const BandModeRun& d);

}  // namespace bandmode
