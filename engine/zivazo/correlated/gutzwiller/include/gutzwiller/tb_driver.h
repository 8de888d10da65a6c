#pragma once
// The DMFT step of the tight-binding loop in the Gutzwiller scheme: up to
// ndit iterations of the static quasiparticle pass (the renormalised window
// bands at every k-point, their kinetic response, the k-sum and the
// chemical potential), the Gutzwiller solver of every correlated shell and
// the mixing of its quantities, then a post pass over the quasiparticle
// bands into the tight-binding density matrix.

#include "dmft/step_drivers.h"
#include "gutzwiller/k_records.h"
#include "gutzwiller/mixing.h"

namespace gutzwiller {

// Returns at once unless HUBFILE's scheme is lda+guz.  A loop that ended on
// its iteration limit or on a failed shell sets the step's limit_reached.
void VUR_FTBGUZ(dmft::DmftStep& s, GuzMixer& mixer);
// The LMTO loop's: the same cycle on the bands of the band pass, whose post
// pass sums the band sums through the step's hooks.
void VUR_LMTGUZ(dmft::DmftStep& s, GuzMixer& mixer);

}  // namespace gutzwiller
