#pragma once
// The head and tail coefficients of states of the lattice Green function at
// one k-point and slot in the LMTO basis: right heads and tails, and their
// left partners (the conjugate left vector, as the band pass's conjugated
// coefficients), per (lm, atom, tail energy, orbital spin).  A window pole
// combines the band-pass states of the window with the columns of OMAT
// (right) and HMAT (conjugate left); a state outside the window is the
// band-pass state itself.

#include "dmft/occupation_weights.h"
#include "dmft/sphere_sums.h"
#include "dmft/state_sums.h"

#include <vector>

namespace dmft {

// The coefficients of `states` (band-spin indices) from the band-pass
// coefficients the caller has read for the k-point.  With `bare` the heads
// are those of the bare representation (CLMBD), which the plane-wave
// expansions take, in place of the screened ones (CLMB).
StateCoefficients pole_coefficients(PassContext& c, const SphereSumInputs& in, std::vector<int> states, bool bare = false);

}  // namespace dmft
