/*
 * Adds the screened potential of listed plane waves to the first-order potential, both inside the
 * atomic spheres and in the plane-wave coefficients. This happens only with plzshl set and start
 * mode 4 or 5, and only orbital index 0 is written. A last step can clear the whole potential for
 * phonons, so it has to follow the additions.
 */
#include "lrt_scf/listed_waves.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lrt_scf {

void LRT_GVECPOT(const ResponseGeometry& geo, const ExcludedWaves& excluded, std::span<const cplx> screened,
                 const StartMode& start, FirstOrderFields& f) {
    const std::size_t nlist = excluded.index.size();
    if (excluded.plzshl && (start.mode == 4 || start.mode == 5) && nlist > 0) {
        if (excluded.g.size() != nlist || screened.size() < nlist)
            engine::stop_in("LRT_GVECPOT", {"The screened potential does not cover the " + std::to_string(nlist) +
                                            " listed plane waves."});
        const scfsetup::RadialMeshes& mesh = *geo.mesh;
        std::vector<cplx> y;
        std::vector<double> j, dj;
        for (std::size_t k = 0; k < nlist; ++k) {
            const lattice::Vec3 K = lattice::operator*(TWO_PI / geo.par, excluded.g[k]);
            const double kl = lattice::norm(K);
            const cplx P = screened[k];
            for (int s = 0; s < geo.nspin; ++s) {
                for (int a = 0; a < geo.natom; ++a) {
                    const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
                    if (L < 0) continue;
                    wave_harmonics(K, kl, L, y);
                    const double R = geo.smt_of(a), x = kl * R;
                    j.assign(static_cast<std::size_t>(L + 1), 0.0);
                    dj.assign(j.size(), 0.0);
                    lattice::LIB_BESSR(x, j, dj, L);
                    // Phase of the wave at the atom's centre; g and tau are in reduced units,
                    // hence the bare factor 2 pi.
                    const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(excluded.g[k], geo.tau[static_cast<std::size_t>(a)]));
                    for (int l = 0; l <= L; ++l) {
                        // This is x * j_(l-1)(x). For l = 0 the identity j_(-1)(x) = cos(x) / x
                        // turns it into cos(x), which avoids a negative index and stays finite at
                        // x = 0.
                        const double u = l == 0 ? std::cos(x) : x * j[static_cast<std::size_t>(l - 1)];
                        const double Rl = std::pow(R, l);
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1;
                            const cplx w = FOUR_PI * u / (2 * l + 1) * ph * std::conj(y[static_cast<std::size_t>(lm - 1)]) * P;
                            // Dividing by R^l scales the radial power to the sphere radius. The
                            // one-based lm becomes a zero-based index: l = 1, m = -1 gives lm = 2,
                            // slot 1.
                            for (int i = 0; i <= n; ++i) f.v_mt(i, lm - 1, a, s, 0) += (mesh.rpow(i, l, t) / Rl) * w;
                        }
                    }
                }
                const int g = excluded.index[k];
                // A wave with a negative index has no plane-wave slot and acts in the spheres
                // only.
                if (g >= 0 && g <= geo.nplw()) f.v_pw(g, s, 0) += P;
            }
        }
    }
    if (geo.scheme == kPhonons && (start.mode == 1 || start.mode == 3 || start.rmtmat)) {
        // With rmtmat set this also wipes what modes 4 and 5 added above; the densities are kept.
        std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
        std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx{});
    }
}

}  // namespace lrt_scf
