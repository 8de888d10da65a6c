#pragma once
// The quasiparticle bands after the Gutzwiller loop: the renormalised window
// Hamiltonian of a k-point about the energy zero 0 (GUZ_GETKVEC) and its
// Hermitian solution with the unit overlap, stored as the bands and states
// of the point like any band step's (GUZ_GRFBND).

#include "dmft/lattice_pass.h"

namespace gutzwiller {

// HMAT = R E R + P^H QLEV P and OMAT = 1 on the window of point k, with
// R = 1 + P^H (BMAS - 1) P and QLEV = SIGMA_W + DELTA_W of VUR_LMTMAS.
// A point without a positive weight is refused, naming it: the band sums
// and energies after the pass carry its bands as weight times energy.
void GUZ_GETKVEC(dmft::PassContext& c, int k);

// With hermit = 1 every element pair of HMAT and OMAT that is not
// Hermitian to 1e-5 is reported on the run output ("HMAT-->" j i d) and the
// run goes on; the window is then solved and the point's bands, weights,
// projections and tight-binding components are formed by the band step.
void GUZ_GRFBND(dmft::PassContext& c, int k);

}  // namespace gutzwiller
