#pragma once
// The interstitial step function Θ at every vector of the difference set,
// the values scfsetup::MAKEPLW_WINT gives (the integral of exp(iK·r) over the
// cell outside the spheres), made faster for a large set: the radial factor
// of a sphere depends only on |K| and the radius, so it is made once for
// each radius, and a sphere's phase exp(2πi K·τ) is the product of one phase
// for each component of the difference triple, K = Σ_d D_d b_d, taken from
// three short tables.  The values agree with the direct form to rounding.

#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <vector>

namespace potential {

// Θ at G2PLW(0 .. NG2PLW), each difference's triple read off its place in
// INDG2 (an entry no place names is left 0).  The direct form serves a
// vector that is not that of its triple, and every vector when the list
// does not hold the three unit triples.
std::vector<scfsetup::cplx> step_at_differences(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres);

}  // namespace potential
