#pragma once
// The order of the energy panels after a band pass: every band of a
// semicore panel must lie below the valence panel's lowest band.  A shell
// whose panel has climbed into the valence band is also a band of the
// valence panel, whose electrons fill it once more: the run converges, but
// on a density and an energy that count the shell twice.

#include "bands/band_table.h"
#include "settings/ini_settings.h"

#include <limits>
#include <span>
#include <vector>

namespace bandmode {

// The lowest and highest band energy of a panel over its k-points and
// states (NaN when it has none).
struct PanelBandRange {
    double lowest = std::numeric_limits<double>::quiet_NaN();
    double highest = std::numeric_limits<double>::quiet_NaN();
};

PanelBandRange band_range(const bands::BandTable& bands);

// At the end of an iteration: stops the run, naming the panel, its sorts
// and shells and the settings that serve, when a band of a semicore panel
// (ranges[p], p from 1) reaches the lowest band of the valence panel
// (ranges[0]).  Ranges that hold no number are passed over.
void check_semicore_panels_below_valence(const zivazo::IniSettings& ini, std::span<const PanelBandRange> ranges,
                                         int iteration);

}  // namespace bandmode
