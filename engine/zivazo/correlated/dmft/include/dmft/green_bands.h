#pragma once
// The poles of the lattice Green function of one k-point and frequency
// slot: the window problem HMAT x = E OMAT x solved, the complex spectrum of
// the k-point assembled (the window poles inside, the band-pass energies
// outside), the weight and band-energy expectation of every state, the
// projections of the right and left pole vectors on the correlated orbitals,
// and, when asked, the states in the basis of the band method.

#include "dmft/lattice_pass.h"

#include <exception>
#include <string>
#include <vector>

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
// With `solved` the window problem was solved already (stage_window,
// solve_window): its poles and vectors are taken, and what its solve
// printed or the stop it met comes here, at the point's turn.
void band_step(PassContext& c, int k, int iw, int job, int final, bool quasiparticle,
               struct StagedWindow* solved = nullptr);

// One (k, slot) window problem solved beside those of other slots: the
// matrices as VUR_GETKVEC left them, then the poles and vectors, with what
// the solve printed and the stop it met, if any.
struct StagedWindow {
    int k = 0, iw = 0;
    std::vector<cplx> hmat, omat, eig;
    std::string printed;
    std::exception_ptr failed;
    std::size_t bytes() const { return sizeof(cplx) * (hmat.capacity() + omat.capacity() + eig.capacity()); }
};
// The Hermiticity check of the band step on the pass's matrices (its stop
// is the serial one), the matrices kept in `w`.
void stage_window(PassContext& c, int k, int iw, StagedWindow& w);
// The window problem of `w` alone: it writes nothing shared and books
// nothing, so that several slots are solved at once.
void solve_window(const PassContext& c, StagedWindow& w);

}  // namespace dmft
