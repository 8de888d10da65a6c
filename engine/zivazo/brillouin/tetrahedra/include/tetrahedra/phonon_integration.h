#pragma once
// TTRINT: the tetrahedron integration of the phonon modes at a frequency.
// The modes of every irreducible point of the mesh are integrated over the
// zone (normalised to one) as the band pass integrates its bands, each mode
// holding one state: dos is the phonon density of states at E per unit of E
// summed over the modes, tos the number of modes below E, and the weights of
// every mode and point (their sums are dos and tos).  Plain tetrahedra
// (bzint 0) make the weights of degenerate modes equal.

#include "tetrahedra/band_pass.h"

#include <span>

namespace tetrahedra {

struct PhononModes {
    int nmodes = 0;                 // 3 NATOM
    std::span<const double> omega;  // omega(mode, point), mode fastest, points 1..grid.points
};

// flag 0 writes " OMG,TOS,DOS==" with E, tos and dos; any other flag writes
// nothing but the mismatch lines of the weight sums.
LevelCount TTRINT(double E, int flag, const TetraGrid& grid, const CellCorners& corners, int bzint,
                  const PhononModes& modes, BandWeights& weights);

}  // namespace tetrahedra
