#pragma once
// The static quasiparticle problem of the DMFT pass, shared by the
// quasiparticle approximation and the Gutzwiller scheme: the local matrices
// of the correlated shells turned into the static self-energy and
// hybridisation slices (VUR_LMTMAS), and the window Hamiltonian of a
// k-point built from them (VUR_GETKMAT).

#include "dmft/lattice_pass.h"
#include "hubfile/hub_state.h"

namespace dmft {

// The first (h) and zeroth (o) moments of a set of window states on the
// correlated orbitals, in the shape of the local matrices.
struct LevelMoments {
    zivazo::hub::LocalSet h, o;
};

// With B = BMAS, X = EIMP - eguz OINV and N = DHUB nspin/2 per shell:
// SIGMA_W = B (SIG0 - VDBC) B, DELTA_W = X - B X B, BEMAT = -B X,
// EBMAT = -X B, ALAM = (N - B N B) 2/nspin.  With `cross` given, BEMAT and
// EBMAT take X = cross.h - eguz cross.o instead (the Gutzwiller scheme's
// levels of the band pass).  Only the correlated blocks are written.  A B B
// that cannot be inverted stops the run; a non-Hermitian input or result is
// reported and left as it is.
void VUR_LMTMAS(PassContext& c, const LevelMoments* cross = nullptr);

// HMAT = eguz + Y (E - eguz) Y + P^H (SIGMA_W + DELTA_W) P and OMAT = 1 on
// the window of point k, with Y = 1 + P^H (B - 1) P.  `slot` is not read.
void VUR_GETKMAT(PassContext& c, int k, int slot);

// The same window Hamiltonian about the energy zero e0 in place of eguz:
// the quasiparticle bands of the Gutzwiller post pass take e0 = 0
// (HMAT = Y E Y + P^H (SIGMA_W + DELTA_W) P, GUZ_GETKVEC).
void quasiparticle_window(PassContext& c, int k, double e0);

// The window problem of point k at frequency slot iw for the real-axis and
// Matsubara drivers: VUR_FRQSET, then the self-energy at the slot
// (VUR_SIGMAK, VUR_GETKVEC); with the quasiparticle approximation on
// (kqup) the last slot, nfrq + 1, holds the static quasiparticle problem of
// the point instead (VUR_LMTMAS, VUR_GETKMAT).
void slot_problem(PassContext& c, int k, int iw);

}  // namespace dmft
