#pragma once
// CHI_MAGPAR_FIELD: the magnetic vertices of the correlated shells from
// their static local field H (the part of the correlation potential that
// acts on the shell, on the spin-orbital space (m, s) of complex
// spherical harmonics times spin):
//   Dmag(q) = i [X_q, H] for X = S (kind 1) and L (kind 2),
//   Smag(q1, q) the second-order terms of the rotation, kinds 1 spin-spin,
//   2 spin-orbit, 3 orbit-spin, 4 orbit-orbit,
// with S_q = sigma_q / 2 and L_q the spherical components.  The field is
// first replaced by its Hermitian part (the same in every frame, since the
// frame and harmonics changes are unitary).  The exact-algebra checks
// (S.S = 3/4, L.L = l(l+1), J = L + S and the hermiticity
// D(q)^+ = (-1)^q D(-q)) stop the run naming the shell when they fail.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"

#include <functional>

namespace susceptibility {

struct MagFieldInput {
    int hub_scheme = 0;  // 1 lda+c, 2 lda+u, 3.. DMFT; 0 and below: no field
    int yharm = 2;       // harmonics of the correlated-electron output (1..4)
    // The local matrices at element e (slot - 1), atom, spin s and spin part
    // o (1 the block (s, s), 2 the block (s, 3 - s)).
    std::function<cplx(int e, int atom, int s, int o)> vhub, vdbc, vcns, sigstat;
};

void CHI_MAGPAR_FIELD(ChiArrays& arrays, const ChiChannels& channels, const MagFieldInput& in);

}  // namespace susceptibility
