/*
 * Computes the dynamical-matrix terms that come from a constant potential VZERO and its
 * first-order change DVZERO acting on the gradient of the density. As a constant multiplies a
 * single series, the interstitial part is a direct sum over plane waves without products, and the
 * surface part needs only the l = 1 channels. Both parts gather in W per displacement and are
 * converted to Cartesian polarisations at the end.
 */
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/step_terms.h"

#include "lrt_scf/first_order.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr cplx I{0.0, 1.0};

}  // namespace

// Any mode but kPulayNone runs the same sums; interstitial parts go to slot 1, surface parts to
// slot 4, and the other slots stay zero.
void DYN_VZERO(const StepTermInputs& in, std::vector<cplx>& DM) {
    const int n = in.natom;
    DM.assign(9 * at(n) * at(n) * kPieceSlots, cplx{});
    if (in.FRCPUL == kPulayNone) return;
    std::vector<cplx> W(DM.size(), cplx{});
    const int nplw = in.plw->NPLW;
    const std::size_t rows = at(nplw + 1);
    const double kappa = 2 * std::numbers::pi / in.ALAT, s43 = std::sqrt(4 * std::numbers::pi / 3);
    const std::array<double, 3>& q = in.q;
    SpherePerturbation sph;
    InterstitialPerturbation pw;

    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            const std::size_t task = at((mu + 1) + 3 * (inuc - 1));
            if (in.TASK[task] <= 0) continue;
            in.load(mu, inuc, sph, pw);
            const cplx dvzero = in.DVZERO[task];
            auto add = [&](int beta, int b, cplx v) { W[term_index(mu, inuc, beta, b, 1, n)] += v; };
            for (int beta = 1; beta <= 3; ++beta)
                for (int s = 0; s < in.NSPIN; ++s) {
                    for (int b = 1; b <= n; ++b)
                        for (std::size_t L = 0; L < rows; ++L) {
                            const auto& G = in.plw->GPLW[L];
                            const std::array<double, 3> k{q[0] + G[0], q[1] + G[1], q[2] + G[2]};
                            const cplx theta = scfsetup::MTSTEP_FT(*in.spheres, k, b - 1);
                            // The first-order density has wave vector q + G, so its gradient takes
                            // k.
                            add(beta, b, in.VZERO * theta * I * kappa * k[at(beta - 1)] * pw.DRPLW[L + rows * at(s)]);
                            // Here the gradient acts on the ground-state density and takes G
                            // alone, while the sphere factor keeps q + G because dvzero belongs to
                            // the perturbation.
                            add(beta, b, dvzero * theta * I * kappa * G[at(beta - 1)] * in.RHOPLW0[L + rows * at(s)]);
                        }
                    // The third piece keeps both potential and density at their ground-state
                    // values and moves sphere inuc, so it adds to b = inuc only and has no q.
                    for (std::size_t L = 0; L < rows; ++L) {
                        const auto& g = in.plw->GPLW[L];
                        const cplx moved = I * kappa * lrt_scf::spherical_component(g, mu) *
                                           scfsetup::MTSTEP_FT(*in.spheres, g, inuc - 1);
                        add(beta, inuc,
                            in.VZERO * moved * (I * kappa * g[at(beta - 1)] * in.RHOPLW0[L + rows * at(s)]));
                    }
                }

            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const SphereGround& ground = in.atoms[at(b - 1)];
                const int nr = sort.NRAD, nlm = (sort.LMAXV + 1) * (sort.LMAXV + 1);
                const std::size_t np = at(nr + 1);
                std::array<cplx, 3> A{};
                // Without l = 1 channels there is nothing to read, and A stays zero.
                if (sort.LMAXV >= 1)
                    for (int k = -1; k <= 1; ++k) {
                        // From l(l + 1) + m + 1 with l = 1 and m = -k: k = -1, 0, 1 gives 4, 3, 2.
                        const int lm = 3 - k;  // channel (1, -k)
                        const cplx c = (k == 0 ? 1.0 : -1.0) * I * s43 * sort.SMT * sort.SMT;
                        const int p = ground.ILMSYM[at(lm - 1)];
                        for (int s = 0; s < in.NSPIN; ++s) {
                            A[at(k + 1)] += c * in.VZERO * sph.DRSPH[at(b - 1)][np * at((lm - 1) + nlm * s) + at(nr)];
                            // The first-order density is held for each lm, but the ground-state
                            // one only for channels with a positive p.
                            if (p > 0)
                                A[at(k + 1)] +=
                                    c * dvzero * ground.channel(ground.RHOSPH0, nr, p, s, 0, 1)[at(nr)];
                        }
                    }
                const std::array<cplx, 3> x = DYN_SPHCART(A);
                for (int beta = 1; beta <= 3; ++beta) W[term_index(mu, inuc, beta, b, 4, n)] = x[at(beta - 1)];
            }
        }
    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
