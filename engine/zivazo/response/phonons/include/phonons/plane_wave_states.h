#pragma once
// The band states of a k-point pair on the plane waves, resolved by atom,
// for the interstitial terms of the dynamical matrix: the whole envelope
// part of each state at k' and at k' + q, each atom's share of it, and each
// atom's share built from the other side's coefficients (with a minus
// sign), which is how the moving basis of a displaced atom enters.  The
// atom term of atom a with coefficients Z on the plane waves of p is
//   T_a[Z, p](G) = sum Z(lm, a, kappa) Y_lm(p + G) F_l(p + G) exp(-2 pi i (p + G).tau_a).

#include "lrt_kernel/plane_wave_images.h"

#include <vector>

namespace phonons {

using lrt_kernel::cplx;
using lrt_kernel::Vec3;

// X(G, atom, channel, jb), G from 0, the others from 1; G fastest.
struct AtomPlaneWaves {
    int last = -1, natom = 0, nchannel = 0, njb = 0;
    std::vector<cplx> v;
    void resize(int g_last, int atoms, int channels, int states);
    std::size_t index(int g, int a, int c, int jb) const {
        return static_cast<std::size_t>(g) +
               static_cast<std::size_t>(last + 1) *
                   static_cast<std::size_t>((a - 1) + static_cast<long long>(natom) * ((c - 1) + static_cast<long long>(nchannel) * (jb - 1)));
    }
    cplx operator()(int g, int a, int c, int jb) const { return v[index(g, a, c, jb)]; }
    cplx& operator()(int g, int a, int c, int jb) { return v[index(g, a, c, jb)]; }
};

// What PHN_PLWKQ leaves: KVK, KVKQ, PWKT, PWQT (G, channel, jb) and PWKA,
// PWKX, PWQX (G, atom, channel, jb), plane waves 0..min(NG, NGT).
struct PairPlaneWaves {
    Vec3 kvk{}, kvkq{};
    lrt_kernel::PlaneWaveCoefficients pwkt, pwqt;
    AtomPlaneWaves pwka, pwkx, pwqx;

    std::size_t bytes() const {
        return pwkt.bytes() + pwqt.bytes() + sizeof(cplx) * (pwka.v.size() + pwkx.v.size() + pwqx.v.size());
    }
};

// What PHN_TEIPLW leaves: PWK, PWKD, PWKJ (at k') and PWQ, PWQD (at k' + q).
struct DisplacedPlaneWaves {
    Vec3 kvk{}, kvkq{};
    lrt_kernel::PlaneWaveCoefficients pwk, pwkd, pwkj, pwq, pwqd;

    std::size_t bytes() const { return pwk.bytes() + pwkd.bytes() + pwkj.bytes() + pwq.bytes() + pwqd.bytes(); }
};

// PHN_PLWKQ: the atom-resolved images of the states of bands 1..NBFIL of
// the panel at the pair (ik, istar) and q-point iq, from the rotated basis
// coefficients of LRT_GETCOEF (c.vk_basis, c.vkq_basis).  Only in the
// dynamical-matrix mode (t.runtask_state 4); without plane waves nothing
// is changed.  Arrays of another shape are remade (zeros) first.
void PHN_PLWKQ(const lrt_kernel::CoefficientTables& t, const lrt_kernel::PlaneWaveImageInputs& in,
               const lrt_kernel::CoefficientPair& c, int ik, int istar, int ipan, int iq, PairPlaneWaves& out);

// PHN_TEIPLW: the images of the whole states and of displaced atom ap's
// share, for bands 1..NBTOT + NBH of the panel; only in the dynamical-matrix
// mode with the Taylor key on.
void PHN_TEIPLW(const lrt_kernel::CoefficientTables& t, const lrt_kernel::PlaneWaveImageInputs& in,
                const lrt_kernel::CoefficientPair& c, bool taylor, int ap, int ik, int istar, int ipan, int iq,
                DisplacedPlaneWaves& out);

}  // namespace phonons
