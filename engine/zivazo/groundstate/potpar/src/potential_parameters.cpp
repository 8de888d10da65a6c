// Potential parameters: the head and screened tail envelopes of each tail
// energy continued into the sphere as a·φ + b·φ̇, matched in value and slope
// at the sphere radius, and the radial overlaps between tail energies.

#include "potpar/parameter_stage.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace potpar {

namespace {

void allocate_once(const StageContext& ctx) {
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int ns = s.nsort();
    const std::array<int, 5> orb{s.lmaxtmax + 1, ns, s.nkapmax, s.npan, s.nspin};
    const std::array<int, 5> pair{s.nkapmax, s.nkapmax, s.lmaxtmax + 1, ns, s.nspin};
    ensure_orbital_tables(a, s);
    for (auto* g : {&a.HKS, &a.JKS, &a.DHKS, &a.DJKS, &a.AHK, &a.BHK, &a.AJK, &a.BJK, &a.HD_A, &a.HD_B, &a.TD_A, &a.TD_B})
        grow_grid(*g, orb);
    for (auto* g : {&a.PHPH, &a.PHDT, &a.DTPH, &a.DTDT}) grow_grid(*g, pair);
    grow_grid(a.QALP, {s.lmaxtmax + 2, ns});
    if (a.potpar_allocated) return;
    a.potpar_allocated = true;
    if (ctx.memory) {
        const double n_orb = 1.0 * orb[0] * orb[1] * orb[2] * orb[3] * orb[4];
        const double n_pair = 1.0 * pair[0] * pair[1] * pair[2] * pair[3] * pair[4];
        const double bytes = 12 * 16 * n_orb + 4 * 8 * n_pair + 8.0 * (s.lmaxtmax + 2) * ns;
        ctx.memory->add(engine::MemoryBook::megabytes(bytes), "BND_POTPAR");
    }
}

void dnu_mismatch(double enu, double dnu, double dhlog, int l, int sort, int k, int pan, int spin) {
    using kernels::format_G;
    using kernels::format_I;
    engine::write_line("Warning from <POTPAR>:");
    engine::write_line("Dnu mismatch :Enu=" + format_G(enu, 14, 7) + " Dnu=" + format_G(dnu, 14, 7) +
                       " DHlog=" + format_G(dhlog, 14, 7) + " in " + format_I(l, 2) + " " + format_I(sort + 1, 2) +
                       " " + format_I(k + 1, 2) + " " + format_I(pan + 1, 2) + " " + format_I(spin + 1, 2));
}

[[noreturn]] void vanishing(std::string_view what, int l, int sort) {
    engine::stop_in("BND_POTPAR", {std::string(what) + " vanishes at the sphere radius of sort " +
                                       std::to_string(sort + 1) + ", l = " + std::to_string(l) + ";",
                                   "the augmented functions cannot be matched there."});
}

// ∫₀^S f g r² dr by the Simpson rule in x.
double overlap(const std::vector<double>& f, const std::vector<double>& g, const SortSphere& sp) {
    const int n = sp.mesh.nrad;
    std::vector<double> fx(static_cast<std::size_t>(n + 1), 0.0), fi(fx.size());
    for (int i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        fx[u] = sp.mesh.r[u] * sp.mesh.r[u] * f[u] * g[u] * sp.mesh.dr[u];
    }
    radial::LIB_SIMPSON(sp.mesh.h, fx, fi);
    return fi.back();
}

}  // namespace

void BND_POTPAR(const StageContext& ctx, int ipan) {
    ctx.poll_abort();
    allocate_once(ctx);
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int sort = 0; sort < s.nsort(); ++sort) {
            const SortOrbitals& so = ctx.sort(sort);
            const SortSphere& sp = ctx.sphere(sort);
            const double S = sp.smt();
            if (so.lmaxt >= -1)
                for (int j = 0; j <= so.lmaxt + 1; ++j) a.QALP(j, sort) = (s.alat / S) / (2 * j + 1);
            if (so.lmaxt < 0) continue;
            const int lmax = so.lmaxt;
            const int n = sp.mesh.nrad;
            const auto col = static_cast<std::size_t>(n + 1);
            const auto& rv = sp.rv.at(static_cast<std::size_t>(spin));
            // φ, φ̇ of every tail energy of this sort, columns per l.
            std::vector<std::vector<double>> phi(static_cast<std::size_t>(nk)), phid(phi.size());
            std::vector<double> pdot_k(static_cast<std::size_t>(nk * (lmax + 1)));
            std::vector<std::vector<radial::EnuValues>> values(static_cast<std::size_t>(nk));
            for (int k = 0; k < nk; ++k) {
                const auto ku = static_cast<std::size_t>(k);
                const cplx e = s.ek(k, ipan);
                std::vector<lattice::Triple> jb(static_cast<std::size_t>(lmax + 1)), hk(jb.size());
                lattice::BESSEL(S, e, S, jb, lmax);
                lattice::LIB_HANKEL(S, e, S, hk, lmax);
                std::vector<double> enu(static_cast<std::size_t>(lmax + 1));
                for (int l = 0; l <= lmax; ++l) enu[static_cast<std::size_t>(l)] = a.ENU(l, sort, k, ipan, spin);
                std::vector<radial::EnuValues>& ev = values[ku];
                ev.resize(enu.size());
                phi[ku].assign(col * (lmax + 1), 0.0);
                phid[ku].assign(col * (lmax + 1), 0.0);
                for (int l = 0; l <= lmax; ++l) {
                    const auto lu = static_cast<std::size_t>(l);
                    const auto column = [&](std::vector<double>& v) {
                        return std::span<double>(v).subspan(col * lu, col);
                    };
                    // A tail energy linearised at the energy of an earlier one has its partial waves.
                    int same = -1;
                    for (int k2 = 0; k2 < k && same < 0; ++k2)
                        if (a.ENU(l, sort, k2, ipan, spin) == enu[lu]) same = k2;
                    if (same >= 0) {
                        const auto su = static_cast<std::size_t>(same);
                        ev[lu] = values[su][lu];
                        std::ranges::copy(column(phi[su]), column(phi[ku]).begin());
                        std::ranges::copy(column(phid[su]), column(phid[ku]).begin());
                    } else {
                        ev[lu] = radial::enu_values(enu[lu], l, rv, sp.view(), so.lrtv, column(phi[ku]),
                                                    column(phid[ku]));
                    }
                }
                for (int l = 0; l <= lmax; ++l) {
                    const radial::EnuValues& v = ev[static_cast<std::size_t>(l)];
                    a.DNU(l, sort, k, ipan, spin) = v.dlogs;
                    a.PNU(l, sort, k, ipan, spin) = v.phases;
                    pdot_k[static_cast<std::size_t>(k * (lmax + 1) + l)] = v.pdots;
                    if (s.mnu(l, sort, k, ipan) == kBoundEnergy &&
                        std::fabs(v.dlogs - a.DHLOG(l, sort, k, ipan, spin)) >= 1e-5) {
                        ++ctx.report.dnu_mismatch;
                        dnu_mismatch(enu[static_cast<std::size_t>(l)], v.dlogs, a.DHLOG(l, sort, k, ipan, spin), l,
                                     sort, k, ipan, spin);
                    }
                    const cplx x = s.alpha(l, sort, k, ipan) / a.QALP(l, sort);
                    const lattice::Triple& K = hk[static_cast<std::size_t>(l)];
                    const cplx J = jb[static_cast<std::size_t>(l)].f - x * K.f;
                    const cplx Jp = jb[static_cast<std::size_t>(l)].d1 - x * K.d1;
                    if (v.phis == 0.0) vanishing("The partial wave", l, sort);
                    if (v.phidots == 0.0) vanishing("The energy derivative of the partial wave", l, sort);
                    if (K.f == cplx{}) vanishing("The head envelope", l, sort);
                    if (J == cplx{}) vanishing("The screened tail envelope", l, sort);
                    const cplx dk = S * K.d1 / K.f, dj = S * Jp / J;
                    a.HKS(l, sort, k, ipan, spin) = K.f;
                    a.JKS(l, sort, k, ipan, spin) = J;
                    a.DHKS(l, sort, k, ipan, spin) = dk;
                    a.DJKS(l, sort, k, ipan, spin) = dj;
                    // a·φ + b·φ̇ with the value and slope of the envelope F at S:
                    //   a = −S·F·(Sφ̇' − D_F·φ̇),  b = −S·F·(D_F·φ − Sφ'),
                    // with slopes that obey the normalisation's Wronskian relation
                    // S²(φφ̇' − φ'φ̇) = −1 exactly, as the one-centre matrices assume.
                    // The integrated slopes obey it to the mesh accuracy only; the
                    // residual is taken off both slopes along (φ̇, −φ), the smallest
                    // change, which never divides by φ(S). Taking it off φ̇' alone
                    // (Ḋ = D − 1/(Sφφ̇)) divides it by φ(S): near a node at S that
                    // puts a slope error of the residual times |D| into a and b.
                    const double w = S * (v.phis * S * v.dphidots - S * v.dphis * v.phidots);
                    const double t = (w + 1.0) / (S * (v.phis * v.phis + v.phidots * v.phidots));
                    const double sp = S * v.dphis + t * v.phidots, spd = S * v.dphidots - t * v.phis;
                    a.AHK(l, sort, k, ipan, spin) = -S * K.f * (spd - dk * v.phidots);
                    a.BHK(l, sort, k, ipan, spin) = -S * K.f * (dk * v.phis - sp);
                    a.AJK(l, sort, k, ipan, spin) = -S * J * (spd - dj * v.phidots);
                    a.BJK(l, sort, k, ipan, spin) = -S * J * (dj * v.phis - sp);
                    // With a = S·F·φ̇(S)·(D_F − Ḋ) and b = −S·F·φ(S)·(D_F − D) the
                    // envelope F fixed and φ normalised at every energy,
                    // db/dE = −a (the φ̇ terms of the derivative cancel) and
                    // da/dE = S·F·φ̈(S)·(D_F − D̈), where the Wronskian
                    // S²(φφ̇' − φ'φ̇) = −1 at every energy makes D̈ = D.
                    a.HD_A(l, sort, k, ipan, spin) = dk;
                    a.HD_B(l, sort, k, ipan, spin) = K.f;
                    a.TD_A(l, sort, k, ipan, spin) = dj;
                    a.TD_B(l, sort, k, ipan, spin) = J;
                    a.PHPH(k, k, l, sort, spin) = 1.0;
                    a.PHDT(k, k, l, sort, spin) = 0.0;
                    a.DTPH(k, k, l, sort, spin) = 0.0;
                    a.DTDT(k, k, l, sort, spin) = v.pdots;
                }
                // Overlaps with the earlier tail energies.
                for (int l = 0; l <= lmax; ++l)
                    for (int k2 = 0; k2 < k; ++k2) {
                        const double de = a.ENU(l, sort, k, ipan, spin) - a.ENU(l, sort, k2, ipan, spin);
                        double pp, pd, dp, dd;
                        if (std::fabs(de) <= 1e-5) {
                            pp = 1.0, pd = 0.0, dp = 0.0, dd = pdot_k[static_cast<std::size_t>(k * (lmax + 1) + l)];
                        } else {
                            auto column = [&](const std::vector<double>& v) {
                                const auto off = static_cast<std::ptrdiff_t>(col * static_cast<std::size_t>(l));
                                return std::vector<double>(v.begin() + off, v.begin() + off + static_cast<std::ptrdiff_t>(col));
                            };
                            const auto f1 = column(phi[ku]), d1 = column(phid[ku]);
                            const auto f2 = column(phi[static_cast<std::size_t>(k2)]),
                                       d2 = column(phid[static_cast<std::size_t>(k2)]);
                            pp = overlap(f1, f2, sp), pd = overlap(f1, d2, sp), dp = overlap(d1, f2, sp),
                            dd = overlap(d1, d2, sp);
                        }
                        a.PHPH(k, k2, l, sort, spin) = pp, a.PHDT(k, k2, l, sort, spin) = pd;
                        a.DTPH(k, k2, l, sort, spin) = dp, a.DTDT(k, k2, l, sort, spin) = dd;
                        a.PHPH(k2, k, l, sort, spin) = pp, a.PHDT(k2, k, l, sort, spin) = dp;
                        a.DTPH(k2, k, l, sort, spin) = pd, a.DTDT(k2, k, l, sort, spin) = dd;
                    }
            }
        }
}

}  // namespace potpar
