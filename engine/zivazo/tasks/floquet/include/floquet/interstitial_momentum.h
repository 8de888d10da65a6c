#pragma once
// OPTPAR_MAT: the interstitial part of the momentum matrix of one k-point,
// added to the sphere part that OPTPAR_GET left, and the relation between
// its spherical components.  The interstitial overlap of the envelopes is
// formed with one orbital moment more than the basis has, because the
// gradient of an envelope of moment l is a sum of envelopes of moments
// l + 1 and l - 1 at the same site.

#include "floquet/momentum_matrix.h"

#include "harmonics/gaunt.h"
#include "potpar/basis_positions.h"
#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

#include <vector>

namespace floquet {

// ∇_μ (i^l K_l Y_lm) = up(l) Σ G(l+1 m+μ; l m) i^(l+1) K_(l+1) Y_(l+1,m+μ)
//                    + down(l, E) Σ G(l-1 m+μ; l m) i^(l-1) K_(l-1) Y_(l-1,m+μ)
// for the envelopes K_l of energy E (Ry, κ² = E) normalised with the sphere
// radius w, G(L'; L) = ∫ conj(Y_L') Y_1μ Y_L.
struct EnvelopeGradient {
    cplx up, down;
};
EnvelopeGradient envelope_gradient(int l, cplx e, double w);

// The interstitial overlap of the envelopes at the k-point, bra rows of the
// basis moments (l up to lmaxb), ket columns of every envelope up to
// lmaxb + 1, all tail energies and atoms: envelope (L, atom, κ) is number
// index(L, atom, κ), κ outermost, then atom, l and m (from 0).
struct InterstitialOverlap {
    int nlm = 0, natom = 0, count = 0;
    std::vector<int> idx;
    std::vector<cplx> values;  // count x count, column-major
    int index(int L, int atom, int k) const {
        return idx[static_cast<std::size_t>(L) + static_cast<std::size_t>(nlm) * (static_cast<std::size_t>(atom) + static_cast<std::size_t>(natom) * static_cast<std::size_t>(k))];
    }
    cplx& operator()(int I, int J) { return values[static_cast<std::size_t>(I) + static_cast<std::size_t>(count) * static_cast<std::size_t>(J)]; }
    cplx operator()(int I, int J) const { return values[static_cast<std::size_t>(I) + static_cast<std::size_t>(count) * static_cast<std::size_t>(J)]; }
};
InterstitialOverlap interstitial_overlap(const potpar::StageContext& ctx, const potpar::StructureConstants& sk, int ipan = 0);

// Adds the interstitial part to `optmat` (the structure constants `sk` of
// the k-point with the optics columns, l' up to lmaxb + 1, and their energy
// derivatives; BND_OVRPAR must have run for the panel).
void add_interstitial_momentum(const potpar::StageContext& ctx, const potpar::StructureConstants& sk,
                               const potpar::BasisPositions& basis, const harmonics::GauntTable& gnt,
                               const MomentumMatrix& optmat, int ipan = 0);
// Makes the components obey V_-μ(j, i) = -(-1)^μ conj(V_μ(i, j)), the
// symmetry of the matrix of ∇, by taking the mean of both sides, pair by pair
// in the order μ = -1, 0, +1, i, j.
void impose_gradient_symmetry(const MomentumMatrix& optmat);

// Both, in that order.
void OPTPAR_MAT(const potpar::StageContext& ctx, const potpar::StructureConstants& sk, const potpar::BasisPositions& basis,
                const harmonics::GauntTable& gnt, const MomentumMatrix& optmat, int ipan = 0);

}  // namespace floquet
