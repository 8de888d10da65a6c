#include "potential/plane_wave_xc.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "point_values.h"
#include "shell_xc_memo.h"
#include "xc/functionals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace potential {

using density::cplx;

void MULTFTR_POT(const PlaneWaveXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode) {
    if (in.check_abort) in.check_abort();
    const density::Layout& lay = *in.layout;
    if (!lay.has_plane_waves()) return;
    const density::MeshGeometry& mesh = *in.mesh;
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    const std::size_t nt = static_cast<std::size_t>(mesh.points());
    const int nspin = lay.NSPIN, norbs = lay.NORBS;
    const std::size_t ncomp = static_cast<std::size_t>(nspin * norbs);
    const std::size_t np = static_cast<std::size_t>(lay.NPLW + 1);
    const lattice::Vec3 zero{0.0, 0.0, 0.0};
    // The energy per electron of a gradient correction depends on the
    // density and the length of its gradient alone; the second derivatives
    // enter the potential only.
    const bool hessians = in.IGGA != 0 && mode == 1;
    const std::size_t ngrd = in.IGGA != 0 ? 3 : 0, nhes = hessians ? 9 : 0;

    std::vector<cplx> rho(nt * ncomp), grd(nt * ncomp * ngrd), hes(nt * ncomp * nhes), xc(nt * ncomp), work(nt);
    // The book keeps the listing's figures of the full set of work arrays
    // (NGRD = 3 with a gradient correction, 1 without), also where mode 2
    // leaves the second derivatives out.
    const std::size_t book_grd = in.IGGA != 0 ? 3 : 1;
    engine::MemoryCharge charge(
        in.book,
        engine::MemoryBook::megabytes(16.0 * static_cast<double>(nt * (ncomp * (2 + book_grd + book_grd * book_grd) + 1))),
        "MULTFTR");
    auto column = [&](const density::PlaneWaveField& f, int s, int b) {
        return std::span<const cplx>(f.data().data() + np * static_cast<std::size_t>(s + nspin * b), np);
    };
    for (int b = 0; b < norbs; ++b)
        for (int s = 0; s < nspin; ++s) {
            const std::size_t c = static_cast<std::size_t>(s + nspin * b);
            density::REDFCEL(mesh, pw, column(d.RHO_PW, s, b), std::span<cplx>(rho.data() + nt * c, nt), 0, 0, zero);
            if (in.IGGA == 0) continue;
            for (int a = 0; a < 3; ++a) {
                density::REDFCEL(mesh, pw, column(d.RHO_PW, s, b),
                                 std::span<cplx>(grd.data() + nt * (c + ncomp * static_cast<std::size_t>(a)), nt), a + 1, 0, zero);
                if (!hessians) continue;
                for (int e = 0; e < 3; ++e)
                    density::REDFCEL(mesh, pw, column(d.RHO_PW, s, b),
                                     std::span<cplx>(hes.data() + nt * (c + ncomp * static_cast<std::size_t>(a + 3 * e)), nt),
                                     a + 1, e + 1, zero);
            }
        }

    const std::size_t last = static_cast<std::size_t>(nspin - 1);
    // One spin, no spin blocks, the PBE correction: the functional reads the
    // total density's derivatives, and equal invariants give equal values,
    // so the same kind of table serves the gradient-corrected points.
    const bool unpolarised_pbe = in.IGGA == xc::GGA_PBE && nspin == 1 && norbs == 1;
    // The points go in ranges side by side, one per thread, each writing
    // its own points' values.  A memo only saves evaluations (its values
    // are those of the point itself), so how the mesh is split never
    // changes a value.  The work of a point: a functional evaluation, about
    // a hundred products.
    constexpr double kPointWork = 128.0;
    const int threads = engine::threads_for_work(kPointWork * static_cast<double>(nt), engine::k_point_threads());
    const std::size_t ranges = std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(nt, 1));
    engine::parallel_tasks(static_cast<int>(ranges), threads, [&](int range, int) {
        const std::size_t first = nt * static_cast<std::size_t>(range) / ranges;
        const std::size_t end = nt * static_cast<std::size_t>(range + 1) / ranges;
        const std::size_t points = end - first;
        // Points related by the space group repeat their two densities bit for
        // bit; without gradients those are all the functional sees.  The table
        // stays small (4096 slots, about 230 kB): a mesh with more distinct
        // pairs than it keeps evaluates the rest afresh.
        ShellXcMemo memo(in.IGGA == 0 ? points : 0, std::size_t{1} << 12);
        memo.next_shell();
        PointXcMemo<2, ChannelPair> energy_memo(unpolarised_pbe && !hessians ? points : 0, std::size_t{1} << 12);
        PointXcMemo<4, ChannelPair> potential_memo(unpolarised_pbe && hessians ? points : 0, std::size_t{1} << 12);
        DensityTermsMemo density_terms(unpolarised_pbe ? points : 0, in.ILDA, !hessians, std::size_t{1} << 12);
        energy_memo.next_shell();
        potential_memo.next_shell();
        density_terms.next_shell();
        std::array<cplx, 3> g_total{};
        std::array<cplx, 9> h_total{};
        // Every field the functional reads is set at each point (without
        // gradients only the two densities): one point serves the range.
        xc::SpinDensities pt;
        for (std::size_t j = first; j < end; ++j) {
            auto val = [&](std::size_t s, std::size_t b) { return rho[j + nt * (s + static_cast<std::size_t>(nspin) * b)]; };
            const cplx x11 = val(0, 0), x22 = val(last, 0);
            const cplx x12 = norbs == 2 ? val(0, 1) : cplx{}, x21 = norbs == 2 ? val(1, 1) : cplx{};
            const double n = (x11.real() + x22.real()) * nspin / 2.0;
            const cplx dd = x11 - x22;
            const double M = norbs == 1 ? std::fabs(dd.real()) : std::sqrt(std::norm(dd) + std::norm(x12) + std::norm(x21));
            const bool magnetic = M > 1e-14;
            if (in.LSD == 1) {
                pt.rho_up = (n + M) / 2.0;
                pt.rho_dn = (n - M) / 2.0;
            } else {
                pt.rho_up = pt.rho_dn = n / 2.0;
            }
            if (unpolarised_pbe) {
                // (g + g)/2 of the general form below is g itself.
                for (std::size_t a = 0; a < 3; ++a) {
                    g_total[a] = grd[j + nt * ncomp * a];
                    for (std::size_t e = 0; hessians && e < 3; ++e) h_total[a + 3 * e] = hes[j + nt * ncomp * (a + 3 * e)];
                }
            } else if (in.IGGA != 0) {
                auto g = [&](std::size_t s, std::size_t b, int a) {
                    return grd[j + nt * (s + static_cast<std::size_t>(nspin) * b + ncomp * static_cast<std::size_t>(a))];
                };
                auto h = [&](std::size_t s, std::size_t b, int a, int e) {
                    if (!hessians) return cplx{};
                    return hes[j + nt * (s + static_cast<std::size_t>(nspin) * b + ncomp * static_cast<std::size_t>(a + 3 * e))];
                };
                const double f = magnetic ? 1.0 / M : 0.0;
                const std::array<cplx, 3> y{dd, x12, x21};
                auto dy = [&](int k, int a) -> cplx {
                    if (k == 0) return g(0, 0, a) - g(last, 0, a);
                    return norbs == 2 ? g(static_cast<std::size_t>(k - 1), 1, a) : cplx{};
                };
                auto hy = [&](int k, int a, int e) -> cplx {
                    if (k == 0) return h(0, 0, a, e) - h(last, 0, a, e);
                    return norbs == 2 ? h(static_cast<std::size_t>(k - 1), 1, a, e) : cplx{};
                };
                std::array<double, 3> dm{};
                for (int a = 0; a < 3; ++a) {
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k) sum += (dy(k, a) * std::conj(y[static_cast<std::size_t>(k)])).real();
                    dm[static_cast<std::size_t>(a)] = f * sum;
                }
                for (int a = 0; a < 3; ++a) {
                    const cplx gn = (g(0, 0, a) + g(last, 0, a)) * (nspin / 2.0);
                    const double gm = in.LSD == 1 ? dm[static_cast<std::size_t>(a)] : 0.0;
                    pt.grad_up[static_cast<std::size_t>(a)] = (gn + gm) / 2.0;
                    pt.grad_dn[static_cast<std::size_t>(a)] = (gn - gm) / 2.0;
                    for (int e = 0; e < 3; ++e) {
                        const cplx hn = (h(0, 0, a, e) + h(last, 0, a, e)) * (nspin / 2.0);
                        double hm = 0.0;
                        if (in.LSD == 1) {
                            double sum = 0.0;
                            for (int k = 0; k < 3; ++k)
                                sum += (hy(k, a, e) * std::conj(y[static_cast<std::size_t>(k)]) + dy(k, a) * std::conj(dy(k, e))).real();
                            hm = f * sum - f * dm[static_cast<std::size_t>(a)] * dm[static_cast<std::size_t>(e)];
                        }
                        pt.hess_up[static_cast<std::size_t>(a + 3 * e)] = (hn + hm) / 2.0;
                        pt.hess_dn[static_cast<std::size_t>(a + 3 * e)] = (hn - hm) / 2.0;
                    }
                }
                pt.lap_up = (pt.hess_up[0] + pt.hess_up[4] + pt.hess_up[8]).real();
                pt.lap_dn = (pt.hess_dn[0] + pt.hess_dn[4] + pt.hess_dn[8]).real();
            }
            // A plane-wave series can dip below zero between atoms; the
            // functional sees no density there.
            if (pt.rho_up < 0.0) pt.rho_up = 0.0;
            if (pt.rho_dn < 0.0) pt.rho_dn = 0.0;
            const auto evaluate = [&] { return xc::EXCVXC(pt, in.ILDA, in.IGGA); };
            double f1 = 0.0, f2 = 0.0;
            if (!unpolarised_pbe) {
                const xc::XcValues v = in.IGGA == 0 ? memo.value(pt.rho_up, pt.rho_dn, evaluate)
                                                    : gradient_point_values(pt, in.ILDA, in.IGGA, mode);
                f1 = mode == 1 ? v.vxc_up : v.exc_up;
                f2 = mode == 1 ? v.vxc_dn : v.exc_dn;
            } else {
                // Twice the Laplacian of each half.
                const cplx* h = hessians ? h_total.data() : nullptr;
                const double lap = h ? (h[0] + h[4] + h[8]).real() : 0.0;
                const bool energy_only = mode == 2;
                const xc::UnpolarisedInvariants q = xc::unpolarised_invariants(g_total.data(), energy_only ? nullptr : h);
                const auto evaluate_pbe = [&] {
                    const xc::XcValues v = xc::unpolarised_pbe(density_terms.terms(pt.rho_up), q, lap);
                    const double up = mode == 1 ? v.vxc_up : v.exc_up;
                    const double dn = mode == 1 ? v.vxc_dn : v.exc_dn;
                    return ChannelPair{up, dn};
                };
                const ChannelPair c = energy_only ? energy_memo.value(pt.rho_up, q.gn2, evaluate_pbe)
                                                  : potential_memo.value({pt.rho_up, q.gn2, q.ggh, lap}, evaluate_pbe);
                f1 = c.up;
                f2 = c.dn;
            }
            if (in.LSD == 0) f1 = f2 = (f1 + f2) / 2.0;
            const double fa = nspin == 2 ? (f1 + f2) / 2.0 : f1, fd = nspin == 2 ? (f1 - f2) / 2.0 : 0.0;
            for (int s = 0; s < nspin; ++s) {
                const double sign = s == 0 ? 1.0 : -1.0;
                xc[j + nt * static_cast<std::size_t>(s)] = magnetic ? fa + sign * fd * dd.real() / M : fa;
                if (norbs == 2)
                    xc[j + nt * static_cast<std::size_t>(s + nspin)] = magnetic ? fd * val(static_cast<std::size_t>(s), 1) / M : cplx{};
            }
        }
    });

    for (int b = 0; b < norbs; ++b)
        for (int s = 0; s < nspin; ++s) {
            const std::size_t c = static_cast<std::size_t>(s + nspin * b);
            density::REDFCEL_PT(std::span<cplx>(p.V_PW.data().data() + np * c, np), std::span<cplx>(xc.data() + nt * c, nt),
                                work, mesh.n, mesh.steps, mesh.a, pw.GPLW, zero);
        }
}

}  // namespace potential
