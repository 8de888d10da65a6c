#pragma once
// The augmented head and tail functions a·φ + b·φ̇ of one sort on its mesh,
// for every l, tail energy and spin of a panel.

#include "potpar/parameter_arrays.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace potpar::detail {

struct AugmentedWaves {
    int n = 0, lmax = -1, nk = 0;
    std::vector<cplx> head, tail;  // (i 0..n, l, k, spin)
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
    if (w.lmax < 0) return w;
    const auto cells = static_cast<std::size_t>((w.n + 1) * (w.lmax + 1) * w.nk * s.nspin);
    w.head.assign(cells, cplx{});
    w.tail.assign(cells, cplx{});
    const auto col = static_cast<std::size_t>(w.n + 1);
    // φ, φ̇ per (l, tail energy); a tail energy linearised where an earlier one
    // is takes that one's columns.
    const auto columns = static_cast<std::size_t>((w.lmax + 1) * w.nk);
    std::vector<double> phi(col * columns), phid(phi.size());
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int k = 0; k < w.nk; ++k)
            for (int l = 0; l <= w.lmax; ++l) {
                const double enu = a.ENU(l, sort, k, ipan, spin);
                const std::size_t c = col * static_cast<std::size_t>(l + (w.lmax + 1) * k);
                int same = -1;
                for (int k2 = 0; k2 < k && same < 0; ++k2)
                    if (a.ENU(l, sort, k2, ipan, spin) == enu) same = k2;
                if (same >= 0) {
                    const std::size_t from = col * static_cast<std::size_t>(l + (w.lmax + 1) * same);
                    std::copy_n(phi.begin() + static_cast<std::ptrdiff_t>(from), col, phi.begin() + static_cast<std::ptrdiff_t>(c));
                    std::copy_n(phid.begin() + static_cast<std::ptrdiff_t>(from), col, phid.begin() + static_cast<std::ptrdiff_t>(c));
                } else {
                    radial::partial_wave(enu, l, sp.rv.at(static_cast<std::size_t>(spin)), sp.view(), ctx.sort(sort).lrtv,
                                         std::span<double>(phi).subspan(c, col), std::span<double>(phid).subspan(c, col));
                }
                const cplx ah = a.AHK(l, sort, k, ipan, spin), bh = a.BHK(l, sort, k, ipan, spin);
                const cplx aj = a.AJK(l, sort, k, ipan, spin), bj = a.BJK(l, sort, k, ipan, spin);
                for (int i = 0; i <= w.n; ++i) {
                    const std::size_t src = static_cast<std::size_t>(i) + c;
                    w.head[w.at(i, l, k, spin)] = ah * phi[src] + bh * phid[src];
                    w.tail[w.at(i, l, k, spin)] = aj * phi[src] + bj * phid[src];
                }
            }
    return w;
}

// Everything augmented_waves reads for one sort and panel, as numbers: equal
// keys give equal waves.
inline std::vector<double> augmented_waves_key(const StageContext& ctx, int sort, int ipan) {
    const OrbitalSetup& s = ctx.setup;
    const ParameterArrays& a = ctx.arrays;
    const SortSphere& sp = ctx.sphere(sort);
    const int lmax = ctx.sort(sort).lmaxt, nk = s.nkap.at(static_cast<std::size_t>(ipan));
    std::vector<double> key = {static_cast<double>(sort), static_cast<double>(ipan), static_cast<double>(lmax),
                               static_cast<double>(nk), static_cast<double>(s.nspin),
                               static_cast<double>(ctx.sort(sort).lrtv), static_cast<double>(sp.mesh.nrad), sp.mesh.h};
    for (int spin = 0; spin < s.nspin; ++spin) {
        const auto& rv = sp.rv.at(static_cast<std::size_t>(spin));
        key.insert(key.end(), rv.begin(), rv.end());
        for (int k = 0; k < nk; ++k)
            for (int l = 0; l <= lmax; ++l)
                for (const cplx c : {a.AHK(l, sort, k, ipan, spin), a.BHK(l, sort, k, ipan, spin), a.AJK(l, sort, k, ipan, spin),
                                     a.BJK(l, sort, k, ipan, spin), cplx(a.ENU(l, sort, k, ipan, spin))}) {
                    key.push_back(c.real());
                    key.push_back(c.imag());
                }
    }
    key.insert(key.end(), sp.mesh.r.begin(), sp.mesh.r.end());
    key.insert(key.end(), sp.mesh.dr.begin(), sp.mesh.dr.end());
    return key;
}

// The waves of the sorts met so far in one panel stage (the overlap and
// one-centre parameters need the same ones); an entry serves only while
// every input it was made from is unchanged.
class AugmentedWavesMemo {
public:
    std::shared_ptr<const AugmentedWaves> get(const StageContext& ctx, int sort, int ipan) {
        std::vector<double> key = augmented_waves_key(ctx, sort, ipan);
        for (const auto& [k, w] : entries_)
            if (k == key) return w;
        auto w = std::make_shared<const AugmentedWaves>(augmented_waves(ctx, sort, ipan));
        entries_.emplace_back(std::move(key), w);
        return w;
    }

private:
    std::vector<std::pair<std::vector<double>, std::shared_ptr<const AugmentedWaves>>> entries_;
};

// The context's memo when it has one, else fresh waves.
inline std::shared_ptr<const AugmentedWaves> shared_augmented_waves(const StageContext& ctx, int sort, int ipan) {
    if (ctx.waves) return ctx.waves->get(ctx, sort, ipan);
    return std::make_shared<const AugmentedWaves>(augmented_waves(ctx, sort, ipan));
}

}  // namespace potpar::detail
