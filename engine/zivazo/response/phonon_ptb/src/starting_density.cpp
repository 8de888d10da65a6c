/*
 * Produces the gradient of the unperturbed valence density inside the sphere of each displaced
 * atom, one polarisation m at a time, and passes it to the write callback. The density and its
 * radial derivative are computed once, before the task loop, because they do not depend on the
 * displacement. For each requested task they are turned into gradient tables, projected channel by
 * channel, and divided by r^2.
 */
#include "phonon_ptb/starting_density.h"

#include "density/representation.h"
#include "density/valence_density.h"
#include "harmonics/gaunt.h"

#include <cstddef>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void PHN_INIDRO(const StartingRun& run, std::span<const int> ISORT, std::span<const SphereSort> sorts,
                const density::ValenceInputs& valence, const harmonics::GauntTable& gnt,
                const std::function<void(int m, int iptb, const std::vector<std::vector<cplx>>& DRSPH_G)>& write) {
    if (!starting_passes_run(run.LRTMODE)) return;
    const density::Layout& lay = *valence.layout;
    const density::SiteComponents& comps = *valence.comps;
    // The valence density of every sphere and its radial derivative.
    density::DensityArrays d;
    density::SphereField dr;
    d.RHO_MT.allocate(lay.NRADMAX, comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    dr.allocate(lay.NRADMAX, comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    density::RHOFULL(valence, d, &dr);

    for (int iptb = 1; iptb <= run.natom; ++iptb)
        for (int m = -1; m <= 1; ++m) {
            if (run.TASK[at((m + 1) + 3 * (iptb - 1))] <= 0) continue;
            std::vector<std::vector<cplx>> out(at(run.natom));
            // Every atom gets an array sized by its own sort, but only the displaced atom's is
            // filled; the others reach the callback as zeros. NRAD = 400 and LMAXV = 2 give 401 *
            // 9 values per spin and component.
            for (int b = 1; b <= run.natom; ++b) {
                const SphereSort& sb = sorts[at(ISORT[at(b - 1)] - 1)];
                out[at(b - 1)].assign(
                    at(sb.NRAD + 1) * at((sb.LMAXV + 1) * (sb.LMAXV + 1)) * at(run.NSPIN) * at(run.NORBS), cplx{});
            }
            const SphereSort& sort = sorts[at(ISORT[at(iptb - 1)] - 1)];
            const int a = iptb - 1, nr = sort.NRAD, nlm = (sort.LMAXV + 1) * (sort.LMAXV + 1);
            const std::size_t np = at(nr + 1);
            std::vector<cplx> G(np * at(nlm)), O(G.size()), P(np);
            std::vector<cplx>& g = out[at(a)];
            for (int v = 0; v < run.NORBS; ++v)
                for (int s = 0; s < run.NSPIN; ++s) {
                    // G = r rho and O = r^2 drho/dr of every channel.
                    for (int lm = 1; lm <= nlm; ++lm) {
                        // A negative component means the channel is absent from the density. Its
                        // table entries are still set, to zero, because G and O hold the previous
                        // spin's values.
                        const int c = comps.component(lm, a);
                        for (std::size_t i = 0; i < np; ++i) {
                            const double r = sort.RMESH[i];
                            G[np * at(lm - 1) + i] = c < 0 ? cplx{} : r * d.RHO_MT(static_cast<int>(i), c, a, s, v);
                            O[np * at(lm - 1) + i] = c < 0 ? cplx{} : r * r * dr(static_cast<int>(i), c, a, s, v);
                        }
                    }
                    for (int l = 0; l <= sort.LMAXV; ++l)
                        for (int mp = -l; mp <= l; ++mp) {
                            const int lm = l * (l + 1) + mp + 1;
                            gradient_projection(l, mp, m, sort.LMAXV, nr, G, O, gnt, P);
                            cplx* x = g.data() + np * at((lm - 1) + nlm * (s + run.NSPIN * v));
                            // P holds r^2 times the gradient. The first mesh point is left out of
                            // the division and takes its neighbour's value, or zero if the mesh
                            // has no second point.
                            for (std::size_t i = 1; i < np; ++i) x[i] = P[i] / (sort.RMESH[i] * sort.RMESH[i]);
                            x[0] = np > 1 ? x[1] : cplx{};
                        }
                }
            write(m, iptb, out);
        }
}

}  // namespace phonon_ptb
