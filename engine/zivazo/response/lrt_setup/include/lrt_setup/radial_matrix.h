#pragma once
// First-order radial overlaps of the head and tail functions of the
// channels (LRT_RADMAT): the head function H = a_H phi + b_H phidot and the
// tail function J = a_J phi + b_J phidot of each channel, their first-order
// changes from the change of phi and phidot (LRT_DELRAD2) and of the
// matching coefficients (LRT_SETBES), and the integrals of each function
// with the change of the other for a bra spin and a ket spin.

#include "lrt_setup/envelope_changes.h"

#include <vector>

namespace lrt_setup {

// a_H, b_H, a_J, b_J of one atom, spin and envelope index, per l.
struct ChannelCoefficients {
    std::vector<cplx> ah, bh, aj, bj;
};

// H and J of every l on the mesh points 0..nrad, and their first-order
// changes dh[c], dt[c] (c = 0 with the plain coefficients: the ket side;
// c = 1 with the conjugated ones: the bra side).
struct ChannelFunctions {
    std::vector<std::vector<cplx>> h, t;
    std::vector<std::vector<cplx>> dh[2], dt[2];
};

// The functions of envelope index k (0-based in `changes`) for l = 0..lmaxt.
// enu and drae1 are that index's channel energies and shifts; with delrad 1
// ("off") the potential change is dropped and only the shifts act.
ChannelFunctions channel_functions(std::span<const double> enu, std::span<const cplx> drae1,
                                   const ChannelCoefficients& coefficients, const EnvelopeChanges& changes, int k,
                                   const SphereRadial& sphere, std::span<const cplx> dv, int delrad, int lmaxt);

// RMB_1 = d<H_k|H_k'>, RMB_2 = F d<J_k|H_k'>, RMB_3 = F d<H_k|J_k'> for
// l <= lmbmax and RMT_1 = F^2 d<J_k|J_k'> for l <= lmaxt, F the tail factor
// of l; element (k, k', l) at k + nk (k' + nk l).
struct RadialOverlapChanges {
    int nk = 0, lmbmax = -1, lmaxt = 0;
    std::vector<cplx> rmb[3], rmt;
    std::size_t index(int k, int kp, int l) const { return static_cast<std::size_t>(k + nk * (kp + nk * l)); }
};

// The integrals of one atom for the bra functions bra[k] at spin s and the
// ket functions ket[k'] at the paired spin s'.  in_basis[k][l] is the basis
// flag of channel l at envelope index k: RMB_1 and RMB_2 are formed only
// when the ket channel is in the basis, RMB_3 only when the bra channel is;
// the others stay zero.  For s' = s the pass stores the same-spin values of
// LRT_SETSPD instead, which carry the same tail factors.
RadialOverlapChanges LRT_RADMAT(const std::vector<ChannelFunctions>& bra, const std::vector<ChannelFunctions>& ket,
                                const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                                int lmbmax, int lmaxt, const radial::MeshView& mesh);

}  // namespace lrt_setup

namespace lrt_setup {

// One atom's sphere potentials seen by the ket spin: per harmonic LM
// (element LM - 1, LM = L^2 + L + M + 1, L <= lmaxv) the ground-state
// component on the mesh (empty when the harmonic is not stored for the
// atom) and the first-order component; rv = -r V(r) of the spherical
// ground-state potential and delv0 the first-order spherical component.
struct SpherePotentials {
    int lmaxv = 0;
    std::vector<std::vector<cplx>> vlm, dvlm;
    std::span<const double> rv;
    std::span<const cplx> delv0;
};

// Same-spin spherical terms added on the diagonal lm = l'm': head-head,
// tail-head, head-tail and tail-tail, element (k, k', l) at
// k + nk (k' + nk l).
struct SameSpinSpherical {
    std::vector<cplx> s[4];
};

// OCR_BB, OCR_TB, OCR_BT, OCR_TT of one atom: element (lm, l'm', k, k')
// (0-based lm = l^2 + l + m) at lm + nlm (l'm' + nlm (k + nk k')), with
// nlm = (lmaxt + 1)^2 for all four.  Entries of head rows or columns whose
// channel is outside the basis are zero.
struct OneCentreBlocks {
    int nk = 0, nlm = 0;
    std::vector<cplx> b[4];  // bb, tb, bt, tt
    std::size_t index(int lm, int lmp, int k, int kp) const {
        return static_cast<std::size_t>(lm + nlm * (lmp + nlm * (k + nk * kp)));
    }
};

// LRT_RADMAT2: the first-order change of the one-centre matrix elements of
// the sphere potential, from the non-spherical ground-state potential
// between the functions and their changes and from the first-order
// potential between the functions, contracted with Gaunt coefficients and
// powers of i.  same_spin: the ket spin is the bra spin; then, with delrad
// 2, the spherical parts already inside the radial changes are taken out
// of both potentials, and `spherical` (when given) is added on the
// diagonal.  factor multiplies every radial integral (1 for a same-spin
// pair, -sqrt 2 for the pair (1, 2) and +sqrt 2 for (2, 1)).
OneCentreBlocks LRT_RADMAT2(const std::vector<ChannelFunctions>& bra, const std::vector<ChannelFunctions>& ket,
                            const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                            int lmaxt, const radial::MeshView& mesh, const SpherePotentials& potentials, int delrad,
                            bool same_spin, double factor, const SameSpinSpherical* spherical);

}  // namespace lrt_setup

namespace lrt_setup {

// The correlated shells of one atom, spin and spinor component: the
// potential matrix V and its first-order change dV in the l-blocked layout
// (the (2l+1) x (2l+1) block of l starts after l(2l-1)(2l+1)/3 elements and
// is stored column by column), and per l whether the channel is correlated.
struct CorrelatedShells {
    std::span<const cplx> v, dv;
    std::vector<bool> correlated;  // per l = 0..lmaxb
};

// Unperturbed radial overlaps of the spin pair, element (k, k', l) at
// k + nk (k' + nk l): tail-tail, tail-head, head-tail, head-head.
struct RadialOverlaps {
    std::vector<cplx> tt, tb, bt, bb;
};

// LRT_RADSUM for one atom with correlated shells: adds to the one-centre
// blocks the first-order change of the correlated-shell potential's matrix
// elements, V times the first-order overlap plus dV times the unperturbed
// one, for l <= lmaxb (head-type blocks only where their channels are in
// the basis).  The pass calls it only for a correlated-electron scheme and
// on the first panel.
void LRT_RADSUM(OneCentreBlocks& blocks, const RadialOverlapChanges& changes, const RadialOverlaps& overlaps,
                const CorrelatedShells& shells, const std::vector<std::vector<bool>>& in_basis, int lmaxb);

}  // namespace lrt_setup

namespace lrt_setup {

// LRT_SETSPD's same-spin changes of one atom and spin, without radial
// integration: the overlap changes SPB_4, SPB_5, SPB_6, SPT_6 (in `overlap`,
// as rmb[0..2] and rmt) and the Hamiltonian changes SPB_1, SPB_2, SPB_3,
// SPT_5 (in `hamiltonian`, s[0..3]; all four sized to l <= lmaxt), from the
// overlaps of phi and phidot (with ovdd), their changes SPT_1..4 and the
// coefficient changes of LRT_SETBES, the channel energies E_l and shifts of
// each envelope index, and the unperturbed matrix elements of the head and
// tail functions (tail factors included).
struct SameSpinChanges {
    RadialOverlapChanges overlap;
    SameSpinSpherical hamiltonian;
};
SameSpinChanges LRT_SETSPD(const std::vector<ChannelCoefficients>& coefficients, const EnvelopeChanges& changes,
                           const ChannelOverlaps& overlaps, const RadialOverlaps& elements,
                           const std::vector<std::vector<double>>& enu, const std::vector<std::vector<cplx>>& drae1,
                           const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                           int lmbmax, int lmaxt);

// The projection on phi alone (locpro phis): the correlated shells'
// "overlap" of two channel functions is the product of their phi
// coefficients, conj(a) a' (tail factors included), so its first-order
// change is that of the coefficients alone, d(conj a) a' + conj(a) da',
// whatever the radial functions do.  The bra coefficients and their
// conjugated-side changes (c = 1 of LRT_SETBES) at the bra spin, the ket's
// and their plain changes (c = 0) at the ket spin; the entries are formed
// under the basis conditions of LRT_SETSPD's overlap changes and laid out
// like them.
RadialOverlapChanges phi_projection_changes(const std::vector<ChannelCoefficients>& bra,
                                            const EnvelopeChanges& bra_changes,
                                            const std::vector<ChannelCoefficients>& ket,
                                            const EnvelopeChanges& ket_changes,
                                            const std::vector<std::vector<bool>>& in_basis,
                                            std::span<const double> tailfac, int lmbmax, int lmaxt);

}  // namespace lrt_setup
