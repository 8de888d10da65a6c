#pragma once
// The starting gradient part of the sphere density of the phonon
// perturbations: component m of the gradient of the valence density of the
// displaced atom's sphere, rebuilt from the band pass's density-matrix
// records with its radial derivative taken analytically.

#include "phonon_ptb/starting_gradients.h"

#include <functional>
#include <span>
#include <vector>

namespace density {
struct ValenceInputs;
}
namespace harmonics {
struct GauntTable;
}

namespace phonon_ptb {

// PHN_INIDRO: in fstart and update runs, for every computed perturbation
// (m, iptb), channel (l, m') of component m of the gradient of the valence
// density of atom iptb's sphere, per spin and component, (0:NRAD, lm,
// spin, component) per atom b; the other atoms' parts are zero, the value
// at r = 0 is the one at the first point.  `valence` describes the density
// of every channel up to each sort's LMAXV (its components, its records);
// the sorts give the meshes.  Without panels the parts are zero.
void PHN_INIDRO(const StartingRun& run, std::span<const int> ISORT, std::span<const SphereSort> sorts,
                const density::ValenceInputs& valence, const harmonics::GauntTable& gnt,
                const std::function<void(int m, int iptb, const std::vector<std::vector<cplx>>& DRSPH_G)>& write);

}  // namespace phonon_ptb
