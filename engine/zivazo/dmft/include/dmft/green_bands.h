#pragma once
// The poles of the lattice Green function of one k-point and frequency
// slot: the window problem HMAT x = E OMAT x solved, the complex spectrum of
// the k-point assembled (the window poles inside, the band-pass energies
// outside), the weight and band-energy expectation of every state, the
// projections of the right and left pole vectors on the correlated orbitals,
// and, when asked, the states in the basis of the band method.

#include "dmft/lattice_pass.h"

namespace dmft {

// VUR_GRFBND: job 0 (every caller of this build): vectors, valence mesh.
// `final` asks for the states in the band method's basis (the tight-binding
// orbital components of every state) even when no task output needs them.
// With hermit on, a Hamiltonian that is not Hermitian stops the run naming
// the k-point and the slot: the Hermitian solver would use one half of it.
void VUR_GRFBND(PassContext& c, int k, int iw, int job, int final);

// The same band step; `quasiparticle` solves the window as a Hermitian
// problem with the unit overlap whatever hermit says, without the
// Hermiticity stop (the Gutzwiller quasiparticle bands, GUZ_GRFBND).
void band_step(PassContext& c, int k, int iw, int job, int final, bool quasiparticle);

}  // namespace dmft
