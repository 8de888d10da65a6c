/*
 * Turns the radial solutions of one sort into complex tables of its head and tail waves. For a
 * given spin and tail energy one RADSOL call solves every l at the energies ENU, and the
 * coefficients AHK, BHK and AJK, BJK then mix the same φ and φ̇ into head and tail. The caller
 * reads both tables through at().
 */
#pragma once
// The augmented head and tail functions a·φ + b·φ̇ of one sort on its mesh,
// for every l, tail energy and spin of a panel.

#include "potpar/parameter_arrays.h"

#include <vector>

namespace potpar::detail {

struct AugmentedWaves {
    int n = 0, lmax = -1, nk = 0;
    std::vector<cplx> head, tail;  // (i 0..n, l, k, spin)
    // The mesh point runs fastest and the spin slowest, with no range check. For n = 2, lmax = 1
    // and nk = 2, at(1, 1, 0, 1) = 1 + 3·(1 + 2·(0 + 2·1)) = 16.
    std::size_t at(int i, int l, int k, int spin) const {
        return static_cast<std::size_t>(i + (n + 1) * (l + (lmax + 1) * (k + nk * spin)));
    }
};

inline AugmentedWaves augmented_waves(const StageContext& ctx, int sort, int ipan) {
    const OrbitalSetup& s = ctx.setup;
    const ParameterArrays& a = ctx.arrays;
    const SortSphere& sp = ctx.sphere(sort);
    AugmentedWaves w;
    w.n = sp.mesh.nrad;
    w.lmax = ctx.sort(sort).lmaxt;
    w.nk = s.nkap.at(static_cast<std::size_t>(ipan));
    // A negative lmax leaves both tables empty, so nothing may be indexed in them.
    if (w.lmax < 0) return w;
    const auto cells = static_cast<std::size_t>((w.n + 1) * (w.lmax + 1) * w.nk * s.nspin);
    w.head.assign(cells, cplx{});
    w.tail.assign(cells, cplx{});
    const auto col = static_cast<std::size_t>(w.n + 1);
    std::vector<double> phi(col * static_cast<std::size_t>(w.lmax + 1)), phid(phi.size()), dphi(phi.size()),
        dphid(phi.size()), enu(static_cast<std::size_t>(w.lmax + 1));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int k = 0; k < w.nk; ++k) {
            // ENU depends on the tail energy as well as on the spin, so φ and φ̇ cannot be reused
            // from one k to the next.
            for (int l = 0; l <= w.lmax; ++l) enu[static_cast<std::size_t>(l)] = a.ENU(l, sort, k, ipan, spin);
            radial::RADSOL(enu, phi, phid, dphi, dphid, sp.rv.at(static_cast<std::size_t>(spin)), w.lmax, w.n,
                           sp.view(), ctx.sort(sort).lrtv);
            for (int l = 0; l <= w.lmax; ++l) {
                const cplx ah = a.AHK(l, sort, k, ipan, spin), bh = a.BHK(l, sort, k, ipan, spin);
                const cplx aj = a.AJK(l, sort, k, ipan, spin), bj = a.BJK(l, sort, k, ipan, spin);
                for (int i = 0; i <= w.n; ++i) {
                    const std::size_t src = static_cast<std::size_t>(i) + col * static_cast<std::size_t>(l);
                    w.head[w.at(i, l, k, spin)] = ah * phi[src] + bh * phid[src];
                    w.tail[w.at(i, l, k, spin)] = aj * phi[src] + bj * phid[src];
                }
            }
        }
    return w;
}

}  // namespace potpar::detail
