/*
 * Adds up, over the plane waves, two multipole sums per harmonic and atom together with their
 * gradients, then combines them into a force on each atom. The gradients are those of the atom's
 * phase factor, so they share the loop and the weights of the sums. The result goes to slot 0 of
 * F, which is cleared first, so earlier contents are lost even when the term is switched off.
 */
#include "bandmode/multipole_force.h"

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bandmode {

namespace {

constexpr cplx I{0.0, 1.0};
constexpr double Y00 = 0.28209479177387814;
constexpr double FOURPI_SQRT4PI = 44.546623974653656;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void FRC_MLTPLW(const MultipoleForceInputs& in, DerivativeArray& F) {
    F.clear();
    if (in.frcpul == 0) return;
    const int natom = F.natom();
    const double pi = std::numbers::pi;
    // Negative limits count as zero, which leaves at least the l = 0 channel. For lmax = 2 each
    // atom gets nlm = 9 entries.
    const int lmax = natom == 0 ? 0 : std::max(0, *std::max_element(in.lmaxv.begin(), in.lmaxv.end()));
    const int nlm = (lmax + 1) * (lmax + 1);
    // Per (harmonic, atom): the two scalar sums and their gradients. The
    // term is electrostatic, a product of two multipoles of the charge, so
    // both factors take the density of all spins together: summing the
    // product spin by spin would give sum_s rho_s^2, half the charge's
    // square for two equal spins.
    const std::size_t n = at(nlm * natom);
    std::vector<cplx> a1(n), a2(n);
    std::vector<std::array<cplx, 3>> v1(n), v2(n);
    auto idx = [&](int L, int t) { return at((L - 1) + nlm * t); };
    std::vector<cplx> ylm(at(nlm));
    // Orders 0 to lmax + 1 are needed, because the upper sum reads j at l + 1.
    std::vector<double> j(at(lmax + 3)), dj(at(lmax + 3));

    for (int p = 0; p <= in.plw->NPLW; ++p) {
        const auto& g = in.plw->GPLW[at(p)];
        const std::array<double, 3> G{2.0 * pi / in.par * g[0], 2.0 * pi / in.par * g[1], 2.0 * pi / in.par * g[2]};
        const double gl = std::sqrt(G[0] * G[0] + G[1] * G[1] + G[2] * G[2]);
        // The zero vector has no direction for the harmonics and would divide by zero below; its
        // gradient factor G vanishes as well.
        if (gl < 1e-10) continue;
        harmonics::LIB_YLM(G[0] / gl, G[1] / gl, G[2] / gl, lmax, ylm);
        for (int t = 0; t < natom; ++t) {
            const double R = in.radius[at(t)];
            const int lt = std::max(0, in.lmaxv[at(t)]);
            const double x = R * gl;
            lattice::LIB_BESSR(x, std::span<double>(j).first(at(lt + 2)), std::span<double>(dj).first(at(lt + 2)), lt + 1);
            // cos(x)/x is the spherical Bessel function of order -1, which takes the place of j[l
            // - 1] when l = 0.
            const double jm1 = std::cos(x) / x;
            const auto& tau = in.tau[at(t)];
            const cplx e = std::polar(1.0, -2.0 * pi * (g[0] * tau[0] + g[1] * tau[1] + g[2] * tau[2]));
            cplx d{};
            for (int s = 0; s < in.nspin; ++s) d += in.rhoplw(p, s) + in.rhoaux(p, s);
            for (int l = 0; l <= lt; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int L = l * (l + 1) + m + 1;
                    if (!in.kept(L, t)) continue;
                    // The conjugate turns the phase into exp(+i G.tau), whose derivative with
                    // respect to the atom's position brings down the factor i G used for v1 and
                    // v2.
                    const cplx w = std::conj(ylm[at(L - 1)] * e) / gl;
                    const cplx T = 16.0 * pi * pi * R / (2 * l + 1) * d * w;
                    const cplx U = FOURPI_SQRT4PI * R * R * d * w;
                    const double jlo = l == 0 ? jm1 : j[at(l - 1)];
                    const double jhi = j[at(l + 1)];
                    const std::size_t i = idx(L, t);
                    a1[i] += jlo * T;
                    a2[i] += jhi * U;
                    for (int c = 0; c < 3; ++c) {
                        v1[i][at(c)] += I * G[at(c)] * jlo * T;
                        v2[i][at(c)] += I * G[at(c)] * jhi * U;
                    }
                }
        }
    }
    // The products can be formed only now, since each factor is a complete sum over plane waves.
    // Entries of harmonics that were not kept are still zero and add nothing.
    for (int t = 0; t < natom; ++t)
        for (int L = 1; L <= nlm; ++L) {
            const std::size_t i = idx(L, t);
            for (int c = 0; c < 3; ++c)
                F.at(c, t, 0) += Y00 * (std::conj(a2[i]) * v1[i][at(c)] - std::conj(a1[i]) * v2[i][at(c)]);
        }
}

}  // namespace bandmode
