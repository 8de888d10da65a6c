#pragma once
// The levels of the band pass's own window states on the correlated
// orbitals, from which the Gutzwiller k-point records take their cross
// terms (the local level that the renormalisation must leave bare).

#include "dmft/lattice_pass.h"
#include "dmft/quasiparticle.h"
#include "hubfile/hub_state.h"

#include <functional>

namespace gutzwiller {

// GUZ_BANDLEV: o = sum over k-points and window states of the band pass of
// w_k P P^H and h the same sum weighted with the band energy, P the state's
// projections on the correlated orbitals; both then averaged over the point
// group with the factor 1/2 (`symmetrise`, when given; otherwise the factor
// alone), as the impurity levels of the pass are.
dmft::LevelMoments GUZ_BANDLEV(dmft::PassContext& c, const std::function<void(zivazo::hub::LocalSet&, double)>& symmetrise = {});

}  // namespace gutzwiller
