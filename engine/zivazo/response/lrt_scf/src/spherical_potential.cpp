/*
 * Keeps, for each pair (my, iptb), the component-0 part of the first-order potential on every
 * atom's radial mesh and its value at the sphere boundary. DELVZERO fills both through pair, which
 * creates the arrays on first use; potential and boundary read them back. The first pair fixes the
 * counts for the whole object, and a pair never made reads as an empty span or zero.
 */
#include "lrt_scf/spherical_potential.h"

#include "engine/run_stop.h"

#include <algorithm>

namespace lrt_scf {

PairSpherical& SphericalResponse::pair(int my, int iptb, const ResponseGeometry& geo) {
    // Offsets are computed from these shared counts, so a later call with other counts stops here
    // rather than reading the wrong slots.
    if (pairs_.empty()) {
        rows_ = geo.mesh->NRADMAX + 1;
        natom_ = geo.natom;
        nspin_ = geo.nspin;
    } else if (rows_ != geo.mesh->NRADMAX + 1 || natom_ != geo.natom || nspin_ != geo.nspin) {
        engine::stop_in("DELVZERO", {"The spherical response arrays were made for other counts."});
    }
    auto [it, made] = pairs_.try_emplace({my, iptb});
    if (made) {
        it->second.potential.assign(static_cast<std::size_t>(rows_ * natom_ * nspin_), cplx{});
        it->second.boundary.assign(static_cast<std::size_t>(natom_ * nspin_), cplx{});
    }
    return it->second;
}

const PairSpherical* SphericalResponse::find(int my, int iptb) const {
    const auto it = pairs_.find({my, iptb});
    return it == pairs_.end() ? nullptr : &it->second;
}

std::span<const cplx> SphericalResponse::potential(int my, int iptb, int atom, int spin) const {
    const PairSpherical* p = find(my, iptb);
    if (!p) return {};
    // With rows_ = 400 and natom_ = 2, atom 1 of spin 1 starts at 400 * (1 + 2 * 1) = 1200.
    return {p->potential.data() + static_cast<std::size_t>(rows_ * (atom + natom_ * spin)),
            static_cast<std::size_t>(rows_)};
}

cplx SphericalResponse::boundary(int my, int iptb, int atom, int spin) const {
    const PairSpherical* p = find(my, iptb);
    return p ? p->boundary[static_cast<std::size_t>(atom + natom_ * spin)] : cplx{};
}

void DELVZERO(int my, int iptb, int lrwf, int delrad, const ResponseGeometry& geo, const FirstOrderFields& f,
              SphericalResponse& state) {
    if (lrwf < 0 || lrwf > 2) engine::TERMINATE("<DELVZERO> Wrong LRWF key");
    PairSpherical& p = state.pair(my, iptb, geo);
    const int rows = geo.mesh->NRADMAX + 1, ns = geo.nspin - 1;
    for (int s = 0; s < geo.nspin; ++s)
        for (int a = 0; a < geo.natom; ++a) {
            const int n = geo.nrad_of(a);
            // Set whatever lrwf and delrad are; dividing by SQRT4PI turns the coefficient of the
            // constant harmonic into a field value.
            p.boundary[static_cast<std::size_t>(a + geo.natom * s)] =
                n >= 0 ? f.v_mt(n, 0, a, s, 0) / SQRT4PI : cplx{};
        }
    p.constants = {cplx{}, cplx{}};
    for (int a = 0; a < geo.natom; ++a) {
        const int n = geo.nrad_of(a);
        if (n < 0) continue;
        for (int s = 0; s < geo.nspin; ++s) {
            cplx* out = p.potential.data() + static_cast<std::size_t>(rows * (a + geo.natom * s));
            for (int i = 0; i <= n; ++i) {
                cplx v = 0.0;
                // With one spin ns is 0, so the mean is that channel itself; lrwf 0 leaves zero.
                if (lrwf == 1) v = (f.v_mt(i, 0, a, 0, 0) + f.v_mt(i, 0, a, ns, 0)) * 0.5;
                if (lrwf == 2) v = f.v_mt(i, 0, a, s, 0);
                out[i] = delrad == kDelradOff ? cplx{} : v;
            }
        }
    }
}

}  // namespace lrt_scf
