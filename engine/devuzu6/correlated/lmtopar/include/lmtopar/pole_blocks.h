#pragma once
// VUR_MATLMT: the auxiliary pole states of a rational self-energy in the
// k-matrix and k-overlap of one k-point on LMTO bands (lda+rat).
//
// Every correlated channel (atom a', moment l') owns, per spin block and per
// pole p, 2l' + 1 auxiliary states after the block's LMTO functions: the
// correlated atoms in increasing order, l' ascending, the poles, then
// m = -l'..l'.  Between two such states of one channel and pole
//   K = P + ef O,  O = O    (the pole level and scale, at chemical potential ef);
// between an LMTO orbital r = (lm, atom a, tail kappa) and the state
// (a', l', p, j) the couplings run through the orbital's projection on the
// partial wave phi of the channel,
//   c(r, i) = delta(a a') delta(l l') delta(m, i) A_head - S_kappa(l'i a'; lm a) A_tail q,
// with A_head, A_tail the coefficients of phi in the head and tail functions
// of the tail energy and q the tail factor:
//   K(r, aux j) = sum_i V(i, j) conj(c_row-spin(r, i)),   K(aux j, r) = sum_i W(j, i) c_col-spin(r, i),
// V the coupling of the pole columns (orbital row, auxiliary column) and W
// that of the pole rows (auxiliary row, orbital column); the overlap between
// LMTO functions and auxiliary states is zero.  With the heads 1 and no
// tails these are the tight-binding pass's blocks (FTB_RATBLK).  The
// spin-flip blocks (norbs 2) are divided by their storage factors +-sqrt 2.
// A channel in the basis at no tail energy keeps its place in the numbering
// but gets no element; a channel without poles owns no states.  Elements
// are assigned; the LMTO-by-LMTO blocks are left as they are.

#include "dmft_pass/ftb_drivers.h"
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/pass_layout.h"
#include "lmtopar/sigma_matrices.h"

#include <functional>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

// The coefficients of the partial wave phi of moment l of a sort in the head
// and tail functions of a tail energy with a spin, and the tail factor.
struct PartialWaveCoefficients {
    std::function<cplx(int l, int sort, int tail, int spin)> head, tail;
    std::function<double(int l, int sort)> tail_scale;
};

// `sk` holds the structure constants of the k-point, `sigma` the pole
// tables (level P, scale O, right V, left W per pole and atom, l-blocked,
// element (row, column) of the block, spin, orbit set).  The work arrays are
// booked on `memory` (if any) for the call.
void VUR_MATLMT(const PassSettings& s, const PassLayout& layout, const PartialWaveCoefficients& phi,
                const StructureConstants& sk, const RationalSigma& sigma, double ef, KPointMatrices& km,
                const std::function<void()>& check_abort = {}, engine::MemoryBook* memory = nullptr);

}  // namespace devuzu6
