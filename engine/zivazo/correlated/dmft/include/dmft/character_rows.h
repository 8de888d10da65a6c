#pragma once
// The window states of a lattice spectrum with pole states of its own (the
// rational scheme) numbered by character rather than by energy, for the
// tetrahedron sums over the spectrum.
//
// The spectrum numbers its states by energy at each point.  Where a pole
// state with (almost) no band share crosses a band, the state of one index
// is the band on one side of the crossing and the pole on the other, and a
// tetrahedron across the crossing interpolates the band's energy and share
// towards the pole's: the band-weighted density of states near the level
// comes out wrong even without any coupling.  Numbered by character, a row
// follows the band through the crossing and another the pole.
//
// Where the band share varies smoothly (a pole coupled strongly enough for
// the mixing to spread over many mesh steps, as in the Hubbard bands) the
// energy order is the right one: its energies are continuous and so are its
// shares.  So the rows follow the energy order from point to point along a
// tree of neighbouring points, and only where a row's band share would jump
// by more than half from one point to the next, between points whose states
// are all nearly pure band or pole states (within 0.05), are the states of
// the new point handed out by class instead: the rows that were band-like
// (share at least one half) take the band-like states, the others the rest,
// each class in energy order.  Crossings between bands keep the energy
// order.  A jump left in place (a mixing too abrupt for the mesh) is for the
// caller to find.

#include "dmft/lattice_pass.h"

#include <optional>
#include <vector>

namespace dmft {

struct CharacterRows {
    int nbd = 0, nkx = 0;
    std::vector<int> states;  // the spectrum state at (row, point), row fastest
    int state(int row, int k) const {
        return states[static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(nbd) * static_cast<std::size_t>(k - 1)];
    }
};

// The rows of the pass's spectrum (real energies ebndv, band shares zbndwt)
// on its points.  States outside the window keep their own rows.  Only where
// the weights mesh is the tetrahedron mesh: otherwise nothing is returned,
// the tetrahedra of the weights mesh having no shares at their corners.
std::optional<CharacterRows> rows_by_band_character(const PassContext& c);

}  // namespace dmft
