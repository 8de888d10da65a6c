#pragma once
// LRT_SETBES for one atom and spin: with the channel energies shifted by the
// first-order shifts of LRT_SETHAN, the first-order change of each
// channel's logarithmic derivative (DRAE_2), of its matching to the Hankel
// and Bessel envelopes at the tail energy of each envelope index (DRAD_1 to
// DRAD_4, a plain and a conjugated component), and of the radial overlaps
// between the channel functions of two envelope indices (SPT_1 to SPT_4:
// phi phi, phi phidot, phidot phi, phidot phidot), from boundary values.

#include "lrt_setup/channel_shift.h"

#include <vector>

namespace lrt_setup {

// One envelope index k: channel energies E_l and logarithmic-derivative
// parameters D_l (l = 0..lmax), the tail energy, and the shifts dE_l.  In a
// screened run the tail envelope of channel l is J_l - x_l H_l with
// x_l = alpha_l / F_l (the screening constant over the tail factor); empty
// `screening` is the bare tail J_l.
struct EnvelopeIndex {
    std::vector<double> enu, dnu;
    cplx ek;
    std::vector<cplx> drae1;
    std::vector<cplx> screening;
};

// Radial overlaps of the channel functions of indices k and k' (0-based) at
// l, element k + nk (k' + nk l): <phi_k|phi_k'>, <phi_k|phidot_k'>,
// <phidot_k|phi_k'> and (where a step needs it) <phidot_k|phidot_k'>.
struct ChannelOverlaps {
    int nk = 0;
    std::vector<double> ovpp, ovpd, ovdp, ovdd;
    double pp(int k, int kp, int l) const { return ovpp[index(k, kp, l)]; }
    double pd(int k, int kp, int l) const { return ovpd[index(k, kp, l)]; }
    double dp(int k, int kp, int l) const { return ovdp[index(k, kp, l)]; }
    double dd(int k, int kp, int l) const { return ovdd[index(k, kp, l)]; }
    std::size_t index(int k, int kp, int l) const { return static_cast<std::size_t>(k + nk * (kp + nk * l)); }
};

struct EnvelopeChanges {
    int nk = 0, lmax = 0;
    std::vector<cplx> drae2;   // (l, k): l + (lmax+1) k
    std::vector<cplx> drad[4];  // (l, k, c): l + (lmax+1) (k + nk c), c = 0 plain, 1 conjugated envelopes
    std::vector<cplx> spt[4];   // (k, k', l): k + nk (k' + nk l)
    cplx& e2(int l, int k) { return drae2[static_cast<std::size_t>(l + (lmax + 1) * k)]; }
    cplx& d(int which, int l, int k, int c) {
        return drad[which][static_cast<std::size_t>(l + (lmax + 1) * (k + nk * c))];
    }
    cplx& s(int which, int k, int kp, int l) { return spt[which][static_cast<std::size_t>(k + nk * (kp + nk * l))]; }
};

// The tail changes DRAD_3, DRAD_4 match the tail envelope of the index,
// screened or bare, as the parameter stage's tail coefficients do.
// delrad 1 ("off") solves with dV = 0.  A zero P(S) or dot P(S) stops the
// run naming sort, l and spin.
EnvelopeChanges LRT_SETBES(const std::vector<EnvelopeIndex>& kaps, const SphereRadial& sphere,
                           std::span<const cplx> dv, int delrad, int lmax, const ChannelOverlaps& overlaps, int sort,
                           int spin);

}  // namespace lrt_setup
