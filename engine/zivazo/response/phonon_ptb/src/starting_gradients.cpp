/*
 * Writes the starting gradients of a phonon run: that of the plane-wave density from PHN_INIDPS
 * and that of the sphere potential from PHN_INIDSV. Both walk the same atom and polarisation
 * tasks, skip those not requested, and deliver each finished result through a callback. The
 * plane-wave gradient is a product with i k, while the sphere one goes through tables and channel
 * projections.
 */
#include "phonon_ptb/starting_gradients.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Three polarisations per atom: m = 1 of atom 2 is entry 2 + 3 = 5.
bool computed(const StartingRun& run, int m, int atom) { return run.TASK[at((m + 1) + 3 * (atom - 1))] > 0; }

}  // namespace

// Modes 2, 4 and 5 make each starting pass return before it writes anything.
bool starting_passes_run(int LRTMODE) { return LRTMODE != 2 && LRTMODE != 4 && LRTMODE != 5; }

void PHN_INIDPS(const StartingRun& run, int LRTSCHEME, double ALAT, std::span<const std::array<double, 3>> GPLW,
                std::span<const cplx> RHOPLW0,
                const std::function<void(int m, int iptb, std::span<const cplx> DRPLW_G)>& write) {
    if (LRTSCHEME != kSchemePhonons || !starting_passes_run(run.LRTMODE)) return;
    const std::size_t ng = GPLW.size();
    const double c = 2 * std::numbers::pi / ALAT, s = std::numbers::sqrt2 / 2;
    const cplx I(0, 1);
    // One buffer serves all tasks, so the span given to write holds its values only until the next
    // task overwrites them.
    std::vector<cplx> grad(ng * at(run.NSPIN) * at(run.NORBS));
    for (int iptb = 1; iptb <= run.natom; ++iptb)
        for (int m = -1; m <= 1; ++m) {
            if (!computed(run, m, iptb)) continue;
            for (std::size_t e = 0; e < grad.size(); ++e) {
                // The series of all spins and components lie end to end, so the remainder gives
                // the wave: with ng = 5, e = 7 is wave 2 of the second series.
                const std::array<double, 3>& g = GPLW[e % ng];
                const double kx = c * g[0], ky = c * g[1], kz = c * g[2];
                // These are the conjugated rows of spherical_transform applied to k: k = (1, 0, 0)
                // gives 0.707, 0 and -0.707 for m = -1, 0 and 1. The atom does not enter, so each
                // one receives the same series for a given m.
                const cplx km = m == 0 ? cplx(kz) : m < 0 ? cplx(kx, -ky) * s : -cplx(kx, ky) * s;
                grad[e] = I * km * RHOPLW0[e];
            }
            write(m, iptb, grad);
        }
}

void PHN_INIDSV(const StartingRun& run, std::span<const int> ISORT, std::span<const SphereSort> sorts,
                std::span<const SphereGround> atoms, const harmonics::GauntTable& gnt,
                const SpherePotentialRecords& records) {
    if (!starting_passes_run(run.LRTMODE)) return;
    for (int iptb = 1; iptb <= run.natom; ++iptb)
        for (int m = -1; m <= 1; ++m) {
            if (!computed(run, m, iptb)) continue;
            // The task's records are cleared before its new ones are built and written.
            records.clear(m, iptb);
            std::vector<std::vector<cplx>> out(at(run.natom));
            for (int b = 1; b <= run.natom; ++b) {
                const SphereSort& sb = sorts[at(ISORT[at(b - 1)] - 1)];
                out[at(b - 1)].assign(at(sb.NRAD + 1) * at((sb.LMAXV + 1) * (sb.LMAXV + 1)) * at(run.NSPIN) *
                                          at(run.NORBS),
                                      cplx{});
            }
            const SphereSort& sort = sorts[at(ISORT[at(iptb - 1)] - 1)];
            const int nlm = (sort.LMAXV + 1) * (sort.LMAXV + 1);
            const std::size_t np = at(sort.NRAD + 1);
            std::vector<cplx> G(np * at(nlm)), O(G.size());
            std::vector<cplx>& dv = out[at(iptb - 1)];
            for (int v = 0; v < run.NORBS; ++v)
                for (int s = 0; s < run.NSPIN; ++s) {
                    potential_gradient_tables(sort, atoms[at(iptb - 1)], run.NSPIN, s, v, G, O);
                    for (int l = 0; l <= sort.LMAXV; ++l)
                        for (int mp = -l; mp <= l; ++mp) {
                            const int lm = l * (l + 1) + mp + 1;
                            // P is a view into dv, so the projection lands directly in the output.
                            // The r^2 factor stays in, unlike in PHN_INIDRO, which divides it out.
                            const std::span<cplx> P(dv.data() + np * at((lm - 1) + nlm * (s + run.NSPIN * v)), np);
                            gradient_projection(l, mp, m, sort.LMAXV, sort.NRAD, G, O, gnt, P);
                        }
                }
            records.write(m, iptb, out);
        }
}

}  // namespace phonon_ptb
