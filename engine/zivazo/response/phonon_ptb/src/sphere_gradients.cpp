/*
 * Forms gradients of functions expanded in angular channels inside a sphere and integrates them
 * into the sphere part of the dynamical matrix. Tables G = r f and O = r^2 df/dr are filled for
 * the channels first, and gradient_projection then combines the neighbouring l - 1 and l + 1
 * channels into r^2 times one gradient component. DYN_SPHGRAD runs this for each requested
 * displacement and each atom b, collecting three terms in W. The b side is turned to Cartesian as
 * each term is stored, the displacement side only after all loops are done.
 */
#include "phonon_ptb/sphere_gradients.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include "harmonics/gaunt.h"
#include "numkernels/radial_derivative.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace phonon_ptb {

// Differentiates phi = -r v / s4pi rather than v, since v diverges as 1/r at the nucleus while phi
// tends to 2 znuc. From v = -s4pi phi / r follows r^2 dv/dr = -r v - s4pi r dphi/dr. For the bare
// nuclear case phi is constant, so G = -2 s4pi znuc and O = 2 s4pi znuc at every point.
void spherical_potential_gradient(std::span<const cplx> v, double znuc, int nrad, double h, std::span<const double> r,
                                  std::span<cplx> G, std::span<cplx> O) {
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    const auto n = static_cast<std::size_t>(nrad);
    std::vector<cplx> phi(n + 1), dphi(n + 1);
    phi[0] = 2 * znuc;
    for (std::size_t i = 1; i <= n; ++i) phi[i] = -r[i] * v[i] / s4pi;
    numkernels::DRSUB(phi, dphi, nrad, h, r);
    // The origin takes these limits directly, so v[0] is never read.
    G[0] = -2 * s4pi * znuc;
    O[0] = 2 * s4pi * znuc;
    for (std::size_t i = 1; i <= n; ++i) {
        G[i] = r[i] * v[i];
        O[i] = -r[i] * v[i] - s4pi * r[i] * dphi[i];
    }
}

// Writes to P r^2 times component k of the gradient, in channel (lp, mp). A source channel l
// contributes O - l G to l + 1 and O + (l + 1) G to l - 1, so lp = 1 takes l = 0 with shift 0 and
// l = 2 with shift 3. P is overwritten, which lets callers reuse one buffer.
void gradient_projection(int lp, int mp, int k, int lmax, int nrad, std::span<const cplx> G, std::span<const cplx> O,
                         const harmonics::GauntTable& gnt, std::span<cplx> P) {
    const auto np = static_cast<std::size_t>(nrad + 1);
    const double s = std::sqrt(4 * std::numbers::pi / 3);
    // The source m is fixed by mp = m + k. It can fall outside the range of the source l, which is
    // why both calls below test it before indexing the tables.
    const int m = mp - k;
    const int out = lp * (lp + 1) + mp + 1;
    for (std::size_t i = 0; i < np; ++i) P[i] = 0;
    auto add = [&](int l, double shift, cplx a) {
        const auto at = static_cast<std::size_t>(l * (l + 1) + m) * np;
        for (std::size_t i = 0; i < np; ++i) P[i] += a * (O[at + i] + shift * G[at + i]);
    };
    if (lp >= 1 && std::abs(m) <= lp - 1)
        add(lp - 1, -(lp - 1.0), cplx(0, -s) * gnt(0, out, (lp - 1) * lp + m + 1));
    // Channels above lmax are not in the tables, so lp = lmax receives only its lower neighbour.
    if (lp < lmax && std::abs(m) <= lp + 1)
        add(lp + 1, lp + 2.0, cplx(0, s) * gnt(0, out, (lp + 1) * (lp + 2) + m + 1));
}

}  // namespace phonon_ptb

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void potential_gradient_tables(const SphereSort& sort, const SphereGround& ground, int nspin, int s, int v,
                               std::span<cplx> G, std::span<cplx> O) {
    const int nr = sort.NRAD, nlm = (sort.LMAXV + 1) * (sort.LMAXV + 1);
    const std::size_t np = at(nr + 1);
    // Channels skipped below must read as zero, and callers pass the same G and O again for the
    // next spin and component.
    std::fill(G.begin(), G.begin() + static_cast<std::ptrdiff_t>(np * at(nlm)), cplx{});
    std::fill(O.begin(), O.begin() + static_cast<std::ptrdiff_t>(np * at(nlm)), cplx{});
    std::vector<cplx> df(np);
    for (int lm = 1; lm <= nlm; ++lm) {
        const int p = ground.ILMSYM[at(lm - 1)];
        if (p <= 0) continue;
        const auto v0 = ground.channel(ground.VSPH0, nr, p, s, v, nspin);
        const auto g = G.subspan(np * at(lm - 1), np), o = O.subspan(np * at(lm - 1), np);
        // Stored channel 1 carries the nuclear divergence and needs the special treatment; the
        // others are differentiated directly.
        if (p == 1) {
            spherical_potential_gradient(v0, sort.ZNUC, nr, sort.HMESH, sort.RMESH, g, o);
            continue;
        }
        numkernels::DRSUB(v0, df, nr, sort.HMESH, sort.RMESH);
        for (std::size_t i = 0; i < np; ++i) {
            const double r = sort.RMESH[i];
            g[i] = r * v0[i];
            o[i] = r * r * df[i];
        }
    }
}

void DYN_SPHGRAD(const SphereGradientInputs& in, std::vector<cplx>& DM) {
    const int n = in.natom;
    const std::size_t slot = 9 * at(n) * at(n);
    DM.assign(slot * 4, cplx{});
    std::vector<cplx> W(slot * 4, cplx{});
    const double pi = std::numbers::pi, s4pi = std::sqrt(4 * pi);
    const cplx I(0, 1);
    SpherePerturbation pert;

    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            // Tasks are laid out as three polarisations per atom, so mu = 0 of atom 2 is entry 4.
            // A skipped task leaves its entries of W at zero.
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            in.load(mu, inuc, pert);
            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const SphereGround& ground = in.atoms[at(b - 1)];
                const std::vector<cplx>& drsph = pert.DRSPH[at(b - 1)];
                const std::vector<cplx>& dvsph = pert.DVSPH[at(b - 1)];
                const std::vector<cplx>& poisson = pert.POISSON[at(b - 1)];
                const int nr = sort.NRAD, lmax = sort.LMAXV, nlm = (lmax + 1) * (lmax + 1);
                const std::size_t np = at(nr + 1);
                // Channel lm (from 1) of spin s and component v (from 0).
                auto first = [&](const std::vector<cplx>& f, int lm, int s, int v) {
                    return std::span<const cplx>(f).subspan(np * at((lm - 1) + nlm * (s + in.NSPIN * v)), np);
                };
                auto stored = [&](std::span<const cplx> f, int p, int s, int v) {
                    return ground.channel(f, nr, p, s, v, in.NSPIN);
                };
                std::vector<cplx> work(np);
                // DRDX turns the integral over r into one over the uniform mesh step HMESH. No r^2
                // is added here, because P already carries it. All integrals share the buffer
                // work, so they cannot be nested.
                auto integral = [&](auto&& f) {
                    for (std::size_t i = 0; i < np; ++i) work[i] = f(i) * sort.DRDX[i];
                    return radial::csimpson_total(sort.HMESH, work);
                };

                // The nuclear term.
                std::array<cplx, 3> A{};
                // Without l = 1 channels there is no field at the nucleus to collect, and lm below
                // would point past the last channel.
                if (lmax >= 1)
                    for (int k = -1; k <= 1; ++k) {
                        // For l = 1 the channel number is 3 + m, so k = -1, 0, 1 reads channels 4,
                        // 3, 2.
                        const int lm = 3 - k;  // channel (1, -k)
                        const cplx ck = I * (k == 0 ? 1.0 : -1.0) / (std::sqrt(3.0) * s4pi);
                        for (int s = 0; s < in.NSPIN; ++s) {
                            const auto d = first(drsph, lm, s, 0);
                            // The density is integrated without a weight: the r^2 of the volume
                            // element cancels the 1/r^2 of an l = 1 field at the origin.
                            const cplx dI = integral([&](std::size_t i) { return d[i]; });
                            cplx sum{};
                            for (int t = 0; t < 5; ++t) sum += poisson[at(t + 5 * ((lm - 1) + nlm * s))];
                            const cplx V = (6 / sort.SMT) * sum + 8 * pi * dI;
                            A[at(k + 1)] -= sort.ZNUC * V * ck;
                        }
                    }

                // Gradient tables G = r f, O = r^2 df/dr of every channel.
                std::vector<cplx> G(np * at(nlm)), O(G.size()), P(np), df(np);
                // Fills one channel of G and O from f with no nuclear limit, unlike
                // spherical_potential_gradient.
                auto tables = [&](int lm, std::span<const cplx> f) {
                    const std::size_t off = np * at(lm - 1);
                    numkernels::DRSUB(f, df, nr, sort.HMESH, sort.RMESH);
                    for (std::size_t i = 0; i < np; ++i) {
                        const double r = sort.RMESH[i];
                        G[off + i] = r * f[i];
                        O[off + i] = r * r * df[i];
                    }
                };
                std::array<cplx, 3> B{}, Q{};
                for (int v = 0; v < in.NORBS; ++v)
                    for (int s = 0; s < in.NSPIN; ++s) {
                        // conj(rho0) and the core density against grad dV.
                        for (int lm = 1; lm <= nlm; ++lm) tables(lm, first(dvsph, lm, s, v));
                        for (int k = -1; k <= 1; ++k)
                            for (int lp = 0; lp <= lmax; ++lp)
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    gradient_projection(lp, mp, k, lmax, nr, G, O, *in.gnt, P);
                                    const int p = ground.ILMSYM[at(lp * (lp + 1) + mp)];
                                    // A channel with no stored ground-state density contributes
                                    // nothing to this integral.
                                    if (p > 0) {
                                        const auto rho = stored(ground.RHOSPH0, p, s, v);
                                        B[at(k + 1)] += integral([&](std::size_t i) { return std::conj(rho[i]) * P[i]; });
                                    }
                                    // The core density is spherical and spin resolved, so it
                                    // enters only through lp = 0 and the first component.
                                    if (lp == 0 && v == 0)
                                        Q[at(k + 1)] += integral(
                                            [&](std::size_t i) { return sort.RHOCOR0[np * at(s) + i] * P[i]; });
                                }
                        // drho against grad V0.
                        potential_gradient_tables(sort, ground, in.NSPIN, s, v, G, O);
                        for (int k = -1; k <= 1; ++k)
                            for (int lp = 0; lp <= lmax; ++lp)
                                for (int m = -lp; m <= lp; ++m) {
                                    gradient_projection(lp, m, k, lmax, nr, G, O, *in.gnt, P);
                                    const auto d = first(drsph, lp * (lp + 1) - m + 1, s, v);
                                    // The product is taken without a conjugate, so only channels
                                    // of opposite m pair up, with sign (-1)^(lp + m): for lp = 1
                                    // it is -1 at m = 0 and +1 at m = 1 or -1.
                                    const double sign = (lp + m) % 2 == 0 ? 1.0 : -1.0;
                                    B[at(k + 1)] += sign * integral([&](std::size_t i) { return d[i] * P[i]; });
                                }
                    }
                const std::array<const std::array<cplx, 3>*, 3> terms{&A, &B, &Q};
                // The order of the array fixes the term numbers: A is stored as term 1, B as term
                // 2 and Q as term 3.
                for (int t = 0; t < 3; ++t) {
                    const std::array<cplx, 3> c = DYN_SPHCART(*terms[at(t)]);
                    for (int beta = 1; beta <= 3; ++beta) W[term_index(mu, inuc, beta, b, t + 1, n)] = c[at(beta - 1)];
                }
            }
        }

    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
