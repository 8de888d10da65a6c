#pragma once
// The filled and Fermi bands of a response run (phonons and magnons): at
// the Fermi level (within 1e-7 Ry), then in the energy window of INIFILE,
// whose bands become the run's window unless the run only gathers sums on
// stored densities (run task 5: epimat, eeimat), which compares the
// Fermi-level bands with the window INIFILE gave.  The two headings name
// the mode's sums ("EPI" or "EEI") and the mode ("PHN" or "MAG").

#include "bandmode/zivazo_mode.h"
#include "bands/band_window.h"

#include <string_view>

namespace zivazo {
struct RunState;
}

namespace phononmode {

void response_band_counts(zivazo::RunState& run, bandmode::FermiWindow& w, const bands::BandTable& table, double ef,
                          double window, int run_mode, std::string_view sums, std::string_view mode);

}  // namespace phononmode
