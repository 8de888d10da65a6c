#pragma once
// Quantities of the assembled spectrum of the lattice pass carried back to
// the band rows of the band pass.  Outside the window a spectrum state is a
// band state (the bands above the window move up by the extra states); a
// window state is a mixture of the window bands and, in the rational
// scheme, of the pole states.  A band row of the window takes from every
// window state the band share that state holds of it: the pole states'
// auxiliary parts, which no band row has, are left out, and the rows' sum
// of a quantity is its band-weighted sum over the states.

#include "dmft/lattice_pass.h"

#include <functional>

namespace dmft {

// The quantity `of_state` (of spectrum state t, band-spin index) at point k
// carried to band row `row` = (band - 1) nspin + spin of the band pass.  A
// window row needs the band shares the pass kept
// (BandPassResults::keep_band_shares); without them the run stops naming
// `routine`.
double on_band_row(const LatticePass& p, int row, int k, const std::function<double(int t)>& of_state, const char* routine);

}  // namespace dmft
