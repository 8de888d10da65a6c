#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/response_terms.h"
#include "phonon_ptb/spherical_blocks.h"

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "lrt_scf/coulomb.h"
#include "lrt_scf/first_order.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr cplx I{0.0, 1.0};

}  // namespace

void DYN_PLWSPH(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM) {
    const int n = in.natom;
    DM.assign(9 * at(n) * at(n) * kPieceSlots, cplx{});
    if (in.FRCPUL == kPulayNone) return;
    std::vector<cplx> W(DM.size(), cplx{});
    const double pi = std::numbers::pi, kappa = 2 * pi / in.ALAT, s4pi = std::sqrt(4 * pi);
    const int ns = in.NSPIN - 1;
    const double half = in.NSPIN / 2.0;
    int lmax = 0;
    for (int b = 1; b <= n; ++b) lmax = std::max(lmax, in.sorts[at(in.ISORT[at(b - 1)] - 1)].LMAXV);
    const int nlm = (lmax + 1) * (lmax + 1);
    const int nplw = in.plw->NPLW;
    const std::size_t rows = at(nplw + 1);
    lrt_scf::FirstOrderFields& f = *r.fields;
    const lrt_scf::ExcludedWaves none;
    const lattice::Vec3 q{in.q[0], in.q[1], in.q[2]};
    // Boundary projections XA, XB, XC, XD: (lm, atom, spin, beta).
    const std::size_t xsize = at(nlm) * at(n) * at(in.NSPIN) * 3;
    std::array<std::vector<cplx>, 4> X;
    auto xi = [&](int lm, int b, int s, int beta) {
        return at((lm - 1) + nlm * ((b - 1) + n * (s + in.NSPIN * (beta - 1))));
    };
    std::vector<cplx> y(at(nlm));
    std::vector<double> j(at(lmax + 2)), dj(j.size());

    const std::array<double, 3> zero{};
    auto ground = [&](std::size_t L, int s) {
        return in.RHOPLW0[L + rows * at(s)] + r.RHOPSE0[L + rows * at(s)];
    };
    // Every (wave, sphere, spin) term of a plane-wave series shifted by
    // `shift`, with the series' coefficient rho(L, s) where it is not zero:
    // in every sphere, or in the displaced one inuc alone.  The wave
    // G = 0 is visited only when `zero_wave_kept` is set (the Bessel
    // functions are then left as they are and y holds Y_00 alone).
    // term(b, sort, R, x, G, gl, e, phase, s, rs, zero) takes the sphere's
    // radius R, x = |G| R, the wave's spherical component e along mu and the
    // structure phase; y and j hold the wave's harmonics and Bessel functions.
    auto visit = [&](const std::array<double, 3>& shift, auto&& rho, bool zero_wave_kept, bool displaced, int mu,
                     int inuc, auto&& term) {
        for (std::size_t L = 0; L < rows; ++L) {
            const auto& g = in.plw->GPLW[L];
            const std::array<double, 3> v{g[0] + shift[0], g[1] + shift[1], g[2] + shift[2]};
            const std::array<double, 3> G{kappa * v[0], kappa * v[1], kappa * v[2]};
            const double gl = std::sqrt(G[0] * G[0] + G[1] * G[1] + G[2] * G[2]);
            const bool zero_wave = gl < lrt_scf::ZERO_WAVE;
            if (zero_wave && !zero_wave_kept) continue;
            if (zero_wave) {
                std::fill(y.begin(), y.end(), cplx{});
                y[0] = lrt_scf::Y00;
            } else {
                harmonics::LIB_YLM(G[0] / gl, G[1] / gl, G[2] / gl, lmax, y);
            }
            const cplx e = lrt_scf::spherical_component(G, mu);
            for (int b = 1; b <= n; ++b) {
                if (displaced && b != inuc) continue;
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const double R = sort.SMT, x = gl * R;
                if (!zero_wave)
                    lattice::LIB_BESSR(x, std::span<double>(j.data(), at(sort.LMAXV + 2)),
                                       std::span<double>(dj.data(), at(sort.LMAXV + 2)), sort.LMAXV + 1);
                const auto& tau = in.spheres->tau[at(b - 1)];
                const cplx phase = std::polar(1.0, -2 * pi * (v[0] * tau[0] + v[1] * tau[1] + v[2] * tau[2]));
                for (int s = 0; s < in.NSPIN; ++s) {
                    const cplx rs = rho(L, s);
                    if (rs == cplx{}) continue;
                    term(b, sort, R, x, G, gl, e, phase, s, rs, zero_wave);
                }
            }
        }
    };
    // The moments in every sphere (or the displaced one inuc, moved along
    // mu) of a plane-wave series shifted by `shift`: sqrt(4 pi) times
    // the integral of (r/R)^l conj(Y_lm) rho over the sphere.
    auto moments = [&](const std::array<double, 3>& shift, auto&& rho, bool displaced, int mu, int inuc) {
        std::vector<cplx> M(at(nlm) * at(n) * at(in.NSPIN), cplx{});
        visit(shift, rho, !displaced, displaced, mu, inuc,
              [&](int b, const SphereSort& sort, double R, double, const std::array<double, 3>&, double gl, cplx e,
                  cplx phase, int s, cplx rs, bool zero_wave) {
                  if (displaced) rs *= I * e;
                  if (rs == cplx{}) return;
                  for (int l = 0; l <= sort.LMAXV; ++l) {
                      const double fac = zero_wave ? s4pi * 4 * pi / 3 * R * R * R
                                                   : 4 * pi * s4pi * R * R * j[at(l + 1)] / gl;
                      for (int m = -l; m <= l; ++m) {
                          const int lm = l * (l + 1) + m + 1;
                          M[at((lm - 1) + nlm * ((b - 1) + n * s))] += std::conj(phase * y[at(lm - 1)]) * rs * fac;
                      }
                  }
              });
        return M;
    };
    // The ground state's moments, the same for every perturbation.
    const std::vector<cplx> M0 = moments(zero, ground, false, 0, 0);

    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            r.load(mu, inuc, f);
            lrt_scf::LRT_PLWSPH(mu, inuc, q, *r.geo, f, r.ground, *r.coulomb);
            lrt_scf::LRT_POISSON(mu, inuc, q, 0, *r.geo, none, r.ground, f, *r.coulomb);
            const lrt_scf::PairCoulomb& pc = r.coulomb->pair(mu, inuc);
            for (auto& x : X) x.assign(xsize, cplx{});
            enum { XA, XB, XC, XD };

            // The plane-wave series s of spin sigma, shifted by `shift`, into
            // the projections: `moving` for the boundary coefficient (j_(l-1))
            // and moment (j_(l+1)) of every sphere, `displaced` of the
            // displaced sphere moved along mu.
            auto project = [&](const std::array<double, 3>& shift, auto&& rho, int coefficient, int moment,
                               bool displaced) {
                visit(shift, rho, false, displaced, mu, inuc,
                      [&](int b, const SphereSort& sort, double R, double x, const std::array<double, 3>& G, double gl,
                          cplx e, cplx phase, int s, cplx rs, bool) {
                          for (int l = 0; l <= sort.LMAXV; ++l) {
                              const double jm = l == 0 ? std::cos(x) / x : j[at(l - 1)], jp = j[at(l + 1)];
                              for (int m = -l; m <= l; ++m) {
                                  const int lm = l * (l + 1) + m + 1;
                                  const cplx Z = std::conj(phase * y[at(lm - 1)]);
                                  const cplx a = 16 * pi * pi * R * rs * Z / ((2 * l + 1) * gl);
                                  const cplx c = 4 * pi * s4pi * R * R * rs * Z / gl;
                                  for (int beta = 1; beta <= 3; ++beta) {
                                      const cplx d = displaced ? -G[at(beta - 1)] * e : I * G[at(beta - 1)];
                                      X[at(coefficient)][xi(lm, b, s, beta)] += a * d * jm;
                                      X[at(moment)][xi(lm, b, s, beta)] += c * d * jp;
                                  }
                              }
                          }
                      });
            };
            const std::vector<cplx> Mmov = moments(zero, ground, true, mu, inuc);
            const std::vector<cplx> M1 = moments(in.q, [&](std::size_t L, int s) {
                const int g = static_cast<int>(L);
                return f.rho_pw(g, s, 0) + f.aux(g, s, 0) + f.aux(g, s, 1);
            }, false, mu, inuc);
            auto mi = [&](int lm, int b, int s) { return at((lm - 1) + nlm * ((b - 1) + n * s)); };
            project(zero, ground, XC, XB, false);
            project(zero, ground, XA, XD, true);
            project(
                in.q,
                [&](std::size_t L, int s) {
                    const int g = static_cast<int>(L);
                    return f.rho_pw(g, s, 0) + f.aux(g, s, 0) + f.aux(g, s, 1);
                },
                XA, XD, false);

            // The channel-by-channel products on every sphere.
            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const SphereGround& g0 = in.atoms[at(b - 1)];
                const int a = b - 1;
                auto tot = [&](auto&& v) { return (v(0) + v(ns)) * half; };
                for (int beta = 1; beta <= 3; ++beta) {
                    cplx w{};
                    for (int l = 0; l <= sort.LMAXV; ++l)
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1, lmm = l * (l + 1) - m + 1;
                            const double fs = ((l + m) % 2 == 0 ? 1.0 : -1.0) / s4pi;
                            auto x = [&](int k, int c) {
                                return tot([&](int s) { return X[at(k)][xi(c, b, s, beta)]; });
                            };
                            // The moments are those of the whole interstitial
                            // charge, plane waves and pseudo-charge, as the
                            // boundary sums beside them and as in the multipole
                            // force these terms differentiate; the first-order
                            // ones in the moving sphere, as every other
                            // first-order quantity here: those of the change at a
                            // fixed point and, on the displaced sphere, those of
                            // the ground-state charge moved with it.  Under a
                            // translation of the crystal the two cancel, as the
                            // moving-sphere terms of the projections and of the
                            // Poisson terms cancel their fixed-point parts.
                            const cplx drbes = tot([&](int s) { return M1[mi(lmm, b, s)] + Mmov[mi(lmm, b, s)]; });
                            w += fs * drbes * x(XC, lm);
                            const int pm = g0.ILMSYM[at(lmm - 1)];
                            if (pm > 0) {
                                const cplx rb = tot([&](int s) { return M0[mi(lmm, b, s)]; });
                                w += fs * rb * x(XA, lm);
                            }
                            const int p = g0.ILMSYM[at(lm - 1)];
                            if (p > 0) {
                                const cplx ps = tot([&](int s) {
                                    return g0.PSEBES0[at(2 * ((p - 1) + g0.nstored * s))] +
                                           g0.PSEBES0[at(1 + 2 * ((p - 1) + g0.nstored * s))];
                                });
                                w -= fs * ps * x(XD, lmm);
                            }
                            const cplx poisson = tot([&](int s) {
                                cplx t{};
                                for (const auto& bc : pc.boundary) t += bc[r.coulomb->at(lm, a, s)];
                                return t;
                            });
                            w -= fs * x(XB, lmm) * poisson;
                        }
                    W[term_index(mu, inuc, beta, b, 1, n)] += w;
                }
            }
        }
    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
