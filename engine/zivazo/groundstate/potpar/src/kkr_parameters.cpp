// Band parameters of the classic kind: the band centre (D = −(l+1)), the
// energy of D = l and a width scaled to the average Wigner-Seitz radius.

#include "potpar/parameter_stage.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/ensearch.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace potpar {

namespace {

constexpr double kPi = 3.141592653589793;

void accuracy_warning(const StageContext& ctx, double deviation) {
    ++ctx.report.accuracy_loss;
    engine::write_line("Warning from <KKRPAR>:");
    engine::write_line("Lost of accuracy detected. The error is");
    engine::write_line(kernels::list_directed_real(deviation));
}

// A search already made at this potential: the same start, target and l give
// the same energy and boundary values, so a repeated one takes them again.
struct FoundEnergy {
    int l;
    double start, target;
    double e;
    radial::EnuValues values;
};

// Searches the energies of logarithmic derivative `dlog_of(l)` for the basis
// orbitals (others copy ENU) and returns the boundary values there; entries of
// the other l are left unset, since no parameter is made from them.
std::vector<radial::EnuValues> search(const StageContext& ctx, Grid<double, 5>& target_table, int sort, int k,
                                      int pan, int spin, double (*dlog_of)(int), std::vector<FoundEnergy>& found) {
    ParameterArrays& a = ctx.arrays;
    const SortOrbitals& so = ctx.sort(sort);
    const SortSphere& sp = ctx.sphere(sort);
    const auto& rv = sp.rv.at(static_cast<std::size_t>(spin));
    std::vector<radial::EnuValues> ev(static_cast<std::size_t>(so.lmaxt + 1));
    for (int l = 0; l <= so.lmaxt; ++l) {
        double& x = target_table(l, sort, k, pan, spin);
        const double start = a.ENU(l, sort, k, pan, spin);
        if (!ctx.setup.is_basis(l, sort, k, pan)) {
            x = start;
            continue;
        }
        const double target = ctx.setup.mqn(l, sort, k, pan) + 0.5 - std::atan(dlog_of(l)) / kPi;
        const auto same = std::find_if(found.begin(), found.end(), [&](const FoundEnergy& f) {
            return f.l == l && f.start == start && f.target == target;
        });
        if (same != found.end()) {
            x = same->e;
            ev[static_cast<std::size_t>(l)] = same->values;
            continue;
        }
        const numlib::PhaseSearchResult r = numlib::ENSEARCH(start, target, l, rv, sp.view(), so.lrtv);
        x = r.e;
        ev[static_cast<std::size_t>(l)] = radial::enu_values(x, l, rv, sp.view(), so.lrtv);
        // A search that ran out of trials is made again, with its report, each time.
        if (r.converged)
            found.push_back({l, start, target, x, ev[static_cast<std::size_t>(l)]});
        else
            ++ctx.report.phase_overflow;
    }
    return ev;
}

}  // namespace

void KKRPAR(const StageContext& ctx, int ipan) {
    ensure_orbital_tables(ctx.arrays, ctx.setup);
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int sort = 0; sort < s.nsort(); ++sort) {
            const SortOrbitals& so = ctx.sort(sort);
            if (so.lmaxt < 0) continue;
            const double S = ctx.sphere(sort).smt();
            const double ratio = so.sasa / s.avw;
            const int lb = std::min(so.lmaxb, so.lmaxt);
            std::vector<FoundEnergy> found;
            for (int k = 0; k < nk; ++k) {
                const auto centre =
                    search(ctx, a.CNU, sort, k, ipan, spin, [](int l) { return -(l + 1.0); }, found);
                for (int l = 0; l <= lb; ++l) {
                    if (!s.is_basis(l, sort, k, ipan)) continue;
                    const radial::EnuValues& v = centre[static_cast<std::size_t>(l)];
                    if (std::fabs(v.dlogs + (l + 1)) >= 1e-8) accuracy_warning(ctx, v.dlogs + (l + 1));
                    if (l >= 1)
                        a.WNU(l, sort, k, ipan, spin) = S * 0.5 * v.phis * v.phis * std::pow(ratio, 2 * l + 1) *
                                                         (2 * l + 1) * (2 * l + 1) / l;
                }
                const auto plus_l = search(ctx, a.ELNU, sort, k, ipan, spin, [](int l) { return 1.0 * l; }, found);
                for (int l = 0; l <= lb; ++l) {
                    if (!s.is_basis(l, sort, k, ipan)) continue;
                    const radial::EnuValues& v = plus_l[static_cast<std::size_t>(l)];
                    if (std::fabs(v.dlogs - l) >= 1e-8) accuracy_warning(ctx, v.dlogs - l);
                    if (l == 0) {
                        // From S·φ·φ̇·(D − Ḋ) = 1 with D = 0 this is −(φ/φ̇)·SASA/AVW.
                        if (v.phidots == 0.0)
                            engine::stop_in("KKRPAR", {"The energy derivative of the partial wave vanishes at the "
                                                       "sphere radius of sort " +
                                                       std::to_string(sort + 1) + ", l = 0."});
                        a.WNU(0, sort, k, ipan, spin) = (6.0 * (S * v.phis * v.phis / 3.0)) /
                                                        (2.0 * (1.0 - S * v.phis * v.phidots) - 2.0) * ratio;
                    }
                }
            }
        }
}

}  // namespace potpar
