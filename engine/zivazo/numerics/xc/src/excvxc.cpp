/*
 * Sums exchange and correlation into energies and potentials per spin at one density point. EXCVXC
 * handles the general spin-resolved case, and energies_per_particle shortens it for PBE when no
 * potentials are wanted. For unpolarised points the PBE work is split in two:
 * unpolarised_density_terms gathers what depends on the density alone, and unpolarised_pbe
 * combines that record with gradient invariants, so one record can serve several gradients. The
 * record carries its functional code and energy_only flag, which fix what the second step may
 * read. Correlation always comes after exchange, because the exchange-only functional returns
 * early.
 */
#include "xc_common.h"

#include "engine/run_stop.h"

#include <cmath>

namespace xc {

namespace {

void check_codes(int ilda, int igga) {
    if (ilda < 0 || ilda > 6) engine::TERMINATE("<EXCVXC>:WRONG ILDA");
    if (igga < 0 || igga > 2) engine::TERMINATE("<EXCVXC>:WRONG IGGA");
}

// Codes without a case, LDA_GASPAR among them, get an empty result, which leaves exchange alone.
// The Vosko kernel takes no roots, so sharing them changes nothing for it.
LocalCorrelation local_correlation(double up, double dn, int ilda, const detail::CubeRoots* roots) {
    switch (ilda) {
        case LDA_BARTH:
        case LDA_GUNNARSSON:
        case LDA_MORUZZI: return detail::ldac13(up, dn, ilda, roots);
        case LDA_VOSKO: return XC_LDAC4(up, dn);
        case LDA_PERDEW: return detail::ldac5(up, dn, roots);
        default: return {};
    }
}
LocalCorrelation local_correlation(const SpinDensities& point, int ilda, const detail::CubeRoots* roots) {
    return local_correlation(point.rho_up, point.rho_dn, ilda, roots);
}

// With equal positive spin densities every kernel sees the one density
// 2ρ↑ (the exchange's doubled channel is the correlation's ρ↑ + ρ↓, exactly),
// so its two cube roots are taken once here.
struct SharedRoots {
    detail::CubeRoots roots{};
    // Points into this same object once set, so a copy would still refer to the original's roots.
    // Null tells the kernels that no shared roots exist, as for unequal, zero, negative or NaN
    // densities.
    const detail::CubeRoots* ptr = nullptr;
    explicit SharedRoots(const SpinDensities& point) {
        if (point.rho_up == point.rho_dn && point.rho_up > 0.0) {
            roots = detail::cube_roots(2.0 * point.rho_up);
            ptr = &roots;
        }
    }
};

}  // namespace

XcValues EXCVXC(const SpinDensities& point, int ilda, int igga) {
    check_codes(ilda, igga);
    XcValues out;
    if (ilda == LDA_NONE) return out;
    // An infinite density equals itself, so the finite test is what keeps it out of this shortcut
    // and on the general path.
    if (igga == GGA_NONE && ilda == LDA_VOSKO && point.rho_up == point.rho_dn && std::isfinite(point.rho_up))
        return detail::equal_spin_values(point.rho_up);

    const SharedRoots shared(point);
    const detail::CubeRoots* roots = shared.ptr;
    // Exchange by spin scaling: Ex[ρ↑, ρ↓] = (Ex[2ρ↑] + Ex[2ρ↓]) / 2.
    const LocalExchange xup = detail::local_exchange(2.0 * point.rho_up, roots);
    // The shared roots belong to 2ρ↑, so an unequal down channel must go through the entry that
    // takes none. Equal channels reuse the up result.
    const LocalExchange xdn = point.rho_dn == point.rho_up ? xup : XC_LDAX(2.0 * point.rho_dn);
    out = {xup.ex, xdn.ex, xup.vx, xdn.vx};

    const LocalCorrelation c = local_correlation(point, ilda, roots);
    // The correlation energy is per particle of the whole density, so both channels receive the
    // same ec, while the potentials differ by spin.
    out.exc_up += c.ec;
    out.exc_dn += c.ec;
    out.vxc_up += c.vcup;
    out.vxc_dn += c.vcdn;
    if (igga == GGA_NONE) return out;

    // Spin scaling evaluates exchange at twice the spin density, so the gradient, Hessian and
    // Laplacian have to be doubled along with it.
    auto doubled = [](const Gradient& g) { return Gradient{2.0 * g[0], 2.0 * g[1], 2.0 * g[2]}; };
    auto doubled_h = [](const Hessian& h) {
        Hessian d;
        for (int i = 0; i < 9; ++i) d[i] = 2.0 * h[i];
        return d;
    };
    const double nup = 2.0 * point.rho_up, ndn = 2.0 * point.rho_dn;
    // Two equal channels (an unpolarised point) have one exchange.
    const bool same = point.rho_up == point.rho_dn && point.grad_up == point.grad_dn &&
                      point.hess_up == point.hess_dn && point.lap_up == point.lap_dn;
    // The second-order coefficients are the response kernels' (G2VXC), not
    // read here.
    GradientExchange gup, gdn;
    if (igga == GGA_PW91) {
        gup = detail::ggax91(nup, doubled(point.grad_up), doubled_h(point.hess_up), 2.0 * point.lap_up, roots, false);
        gdn = same ? gup
                   : detail::ggax91(ndn, doubled(point.grad_dn), doubled_h(point.hess_dn), 2.0 * point.lap_dn, roots,
                                    false);
    } else {
        // PBE scales the local exchange energy by F − 1 and therefore needs xup.ex, whereas PW91
        // builds its own prefactor from the density.
        gup = detail::ggax96(nup, doubled(point.grad_up), doubled_h(point.hess_up), 2.0 * point.lap_up, xup.ex, roots,
                             false);
        // Passing the roots here is valid even when only the gradients differ: they are non-null
        // only if ρ↑ = ρ↓, and then ndn equals nup.
        gdn = same ? gup
                   : detail::ggax96(ndn, doubled(point.grad_dn), doubled_h(point.hess_dn), 2.0 * point.lap_dn, xdn.ex,
                                    roots, false);
    }
    out.exc_up += gup.dex;
    out.exc_dn += gdn.dex;
    out.vxc_up += gup.dvx;
    out.vxc_dn += gdn.dvx;
    if (ilda == LDA_GASPAR) return out;

    // Correlation takes the undoubled point because it adds the two spins itself. It also needs c,
    // from whose energy and potentials it derives the derivatives of the local part.
    const GradientCorrelation gc =
        igga == GGA_PW91 ? detail::ggac91(point, c, roots, false) : detail::ggac96(point, c, roots, false);
    out.exc_up += gc.dec;
    out.exc_dn += gc.dec;
    out.vxc_up += gc.dvcup;
    out.vxc_dn += gc.dvcdn;
    return out;
}

XcEnergies energies_per_particle(const SpinDensities& point, int ilda, int igga) {
    // Only PBE has an energy-only route; other choices run the full evaluation and drop the
    // potentials.
    if (igga != GGA_PBE) {
        const XcValues v = EXCVXC(point, ilda, igga);
        return {v.exc_up, v.exc_dn};
    }
    check_codes(ilda, igga);
    if (ilda == LDA_NONE) return {};
    // EXCVXC's sums in its order, each term from the same operations.
    const SharedRoots shared(point);
    const detail::CubeRoots* roots = shared.ptr;
    const LocalExchange xup = detail::local_exchange(2.0 * point.rho_up, roots);
    const LocalExchange xdn = point.rho_dn == point.rho_up ? xup : XC_LDAX(2.0 * point.rho_dn);
    const LocalCorrelation c = local_correlation(point, ilda, roots);
    XcEnergies out{xup.ex, xdn.ex};
    out.exc_up += c.ec;
    out.exc_dn += c.ec;
    auto doubled = [](const Gradient& g) { return Gradient{2.0 * g[0], 2.0 * g[1], 2.0 * g[2]}; };
    const double dex_up = detail::ggax96_energy(2.0 * point.rho_up, doubled(point.grad_up), xup.ex, roots);
    // The exchange energy reads a channel's density and gradient alone.
    const double dex_dn = point.rho_dn == point.rho_up && point.grad_dn == point.grad_up
                              ? dex_up
                              : detail::ggax96_energy(2.0 * point.rho_dn, doubled(point.grad_dn), xdn.ex, roots);
    out.exc_up += dex_up;
    out.exc_dn += dex_dn;
    if (ilda == LDA_GASPAR) return out;
    const double dec = detail::ggac96_energy(point, c, roots);
    out.exc_up += dec;
    out.exc_dn += dec;
    return out;
}

// A null h gives ggh = 0, which is enough for energies since they read gn2 alone.
UnpolarisedInvariants unpolarised_invariants(const std::complex<double>* g, const std::complex<double>* h) {
    return {detail::dot(g, g), h ? detail::grad_grad_hess(g, h) : 0.0};
}

// Here rho is the density of one spin, half the total, while g, h and lap are derivatives of the
// total density.
XcValues unpolarised_pbe(double rho, const std::complex<double>* g, const std::complex<double>* h, double lap, int ilda,
                         bool energy_only) {
    return unpolarised_pbe(rho, unpolarised_invariants(g, energy_only ? nullptr : h), lap, ilda, energy_only);
}

XcValues unpolarised_pbe(double rho, const UnpolarisedInvariants& inv, double lap, int ilda, bool energy_only) {
    return unpolarised_pbe(unpolarised_density_terms(rho, ilda, energy_only), inv, lap);
}

UnpolarisedDensityTerms unpolarised_density_terms(double rho, int ilda, bool energy_only) {
    UnpolarisedDensityTerms d;
    unpolarised_density_terms(rho, ilda, energy_only, d);
    return d;
}

void unpolarised_density_terms(double rho, int ilda, bool energy_only, UnpolarisedDensityTerms& d) {
    check_codes(ilda, GGA_PBE);
    // Clears a record the caller may be reusing, so that no factor from an earlier density
    // survives the early returns or the threshold below.
    d = UnpolarisedDensityTerms{};
    d.ilda = ilda;
    d.energy_only = energy_only;
    if (ilda == LDA_NONE) return;
    // EXCVXC's (energies_per_particle's) terms of the density, each from
    // the same operations: the exchange's channel and the correlation see
    // the one density 2·rho.
    detail::CubeRoots shared{};
    const detail::CubeRoots* roots = nullptr;
    if (rho > 0.0) {
        shared = detail::cube_roots(2.0 * rho);
        roots = &shared;
    }
    d.x = detail::local_exchange(2.0 * rho, roots);
    d.c = local_correlation(rho, rho, ilda, roots);
    d.n = rho + rho;
    // Above the threshold rho is positive, so the roots are taken.
    if (d.n > detail::TINY) {
        // At or below the threshold the gradient factors stay at their reset values. The second
        // step tests the same d.n before dividing by any of them.
        detail::pbe_exchange_density(shared, energy_only, d);
        if (ilda != LDA_GASPAR) detail::pbe_correlation_density(shared, energy_only, d);
    }
}

XcValues unpolarised_pbe(const UnpolarisedDensityTerms& d, const UnpolarisedInvariants& inv, double lap) {
    XcValues out;
    if (d.ilda == LDA_NONE) return out;
    // EXCVXC's (energies_per_particle's) sums in its order, each term from
    // the same operations: the doubled halves of the caller's derivatives
    // are the derivatives themselves.
    const bool energy_only = d.energy_only;
    // With energy_only the potentials are returned as zero, not as the local part.
    out = {d.x.ex, d.x.ex, energy_only ? 0.0 : d.x.vx, energy_only ? 0.0 : d.x.vx};
    out.exc_up += d.c.ec;
    out.exc_dn += d.c.ec;
    if (!energy_only) {
        out.vxc_up += d.c.vcup;
        out.vxc_dn += d.c.vcdn;
    }
    detail::UnpolarisedGradient q;
    q.n = d.n;
    if (q.n > detail::TINY) {
        q.gn2 = inv.gn2;
        q.abs_g = std::sqrt(q.gn2);
        // Guards the division by |∇n|. With gn2 = 4 and ggh = 6, abs_g is 2 and gdg is 3. Below
        // the threshold gdg and lap are not needed, since the gradient corrections then return
        // zero.
        if (!energy_only && q.abs_g > detail::TINY) {
            q.gdg = inv.ggh / q.abs_g;
            q.lap = lap;
        }
    }
    if (energy_only) {
        const double dex = detail::ggax96_energy_unpolarised(q, d);
        out.exc_up += dex;
        out.exc_dn += dex;
        if (d.ilda == LDA_GASPAR) return out;
        const double dec = detail::ggac96_energy_unpolarised(q, d);
        out.exc_up += dec;
        out.exc_dn += dec;
        return out;
    }
    const GradientExchange gx = detail::ggax96_unpolarised(q, d);
    out.exc_up += gx.dex;
    out.exc_dn += gx.dex;
    out.vxc_up += gx.dvx;
    out.vxc_dn += gx.dvx;
    if (d.ilda == LDA_GASPAR) return out;
    const GradientCorrelation gc = detail::ggac96_unpolarised(q, d);
    out.exc_up += gc.dec;
    out.exc_dn += gc.dec;
    out.vxc_up += gc.dvcup;
    out.vxc_dn += gc.dvcdn;
    return out;
}

// Builds a Cartesian point from radial derivatives by taking the radius along (1, 1, 1), so the
// gradient length is |d1|. For d1 = −3 and d2 = 6 each gradient component is −√3 and each Hessian
// entry 2, giving g·H·g = 54 = d1²·d2.
SpinDensities spherical_point(double rho_up, double rho_dn, double d1_up, double d1_dn, double d2_up,
                              double d2_dn, double r) {
    SpinDensities p;
    p.rho_up = rho_up;
    p.rho_dn = rho_dn;
    const double root3 = std::sqrt(3.0);
    for (int i = 0; i < 3; ++i) {
        p.grad_up[i] = d1_up / root3;
        p.grad_dn[i] = d1_dn / root3;
    }
    for (int i = 0; i < 9; ++i) {
        p.hess_up[i] = d2_up / 3.0;
        p.hess_dn[i] = d2_dn / 3.0;
    }
    // The Hessian above holds only the radial curvature and its trace is d2, so the Laplacian is
    // set separately with the 2·d1/r term. r must be nonzero; d1 = −3, d2 = 6 and r = 0.5 give 6 −
    // 12 = −6.
    p.lap_up = d2_up + 2.0 * d1_up / r;
    p.lap_dn = d2_dn + 2.0 * d1_dn / r;
    return p;
}

}  // namespace xc
