/*
 * Adds the external perturbation of a magnon run to the first-order potential, in the spheres as
 * lm components and in the interstitial as plane-wave coefficients, or to the correlated-state
 * matrices. The field code first selects between plane-wave and correlated-state fields. The
 * polarisation then decides whether both spins get the same scalar shift or the field acts on the
 * spin splitting and the off-diagonal channels. Some codes apply the field directly, while others
 * multiply it by the ground-state spin splitting, which must then be supplied. Contributions are
 * added to the target arrays, so clearing them beforehand is left to the caller.
 */
#include "lrt_scf/applied_field.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace lrt_scf {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr double RSQRT2 = 0.7071067811865476;

// Checks the ground-state pieces before they are dereferenced and stops the run if one is absent.
// The plane-wave potential and plane-wave set are demanded just for the interstitial product, so a
// caller working inside the spheres may leave them null.
const GroundSplitting& need(const GroundSplitting* g, bool interstitial) {
    if (!g || !g->v_mt || !g->comps || !g->gaunt || (interstitial && (!g->v_pw || !g->pw)))
        engine::stop_in("LRT_EXTPOT", {"The field acts through the ground-state spin splitting, which was not given."});
    return *g;
}

// The double remainder keeps the index in 0..3 for negative powers too: n = -1 gives (-1 + 4) % 4
// = 3, which is -i.
cplx i_power(int n) {
    static const cplx p[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return p[((n % 4) + 4) % 4];
}

}  // namespace

// The result goes into f for plane-wave codes and into the matrices of `correlated` for
// correlated-state codes. Polarisation 2 is the scalar one. For the others a run with a single
// spin gets no contribution, because the field needs two spin components to act on.
void LRT_EXTPOT(int my, int iptb, const lattice::Vec3& q, const ResponseGeometry& geo, const AppliedField& fd,
                const GroundSplitting* ground, const CorrelatedField* correlated, FirstOrderFields& f) {
    (void)iptb;
    // The integer division lets through single-digit codes and turns away the rest: 12 / 10 = 1
    // returns here with f untouched.
    if (geo.scheme != kMagnons || fd.pfield / 10 != 0) return;
    const int code = fd.pfield;
    const bool scalar = my == 2;
    const bool two_spins = geo.nspin == 2, two_channels = geo.norbs == 2;
    // With one spin this is index 0 again, so the scalar branches below add to the same element
    // twice. Their factor 0.5 nspin accounts for it: one spin gets 2 · 0.5 · 1 = 1 times the
    // field, and with two spins each gets 0.5 · 2 = 1 times.
    const int last = geo.nspin - 1;
    const double s = fd.scale_of(my);
    const cplx em = fd.e[0], e0 = fd.e[1], ep = fd.e[2];
    const double f2 = TWO_PI / geo.par;
    const lattice::Vec3 K{fd.k[0] * f2, fd.k[1] * f2, fd.k[2] * f2};
    const double kl = lattice::norm(K);

    if (code >= kPlwave0 && code <= kPlwave2) {
        const bool transverse = !scalar && two_spins;
        const scfsetup::RadialMeshes& mesh = *geo.mesh;
        std::vector<cplx> y;
        std::vector<double> j, dj;
        for (int a = 0; a < geo.natom; ++a) {
            const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
            if (L < 0) continue;
            const int nlm = (L + 1) * (L + 1);
            wave_harmonics(K, kl, L, y);
            // The wave is expanded about the sphere's centre, so its value at the atom's position
            // enters as one phase per atom. The vector k is in units of 2π/a here, while K above
            // carries the factor 2π/a for the Bessel argument.
            const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(fd.k, geo.tau[static_cast<std::size_t>(a)]));
            for (int i = 0; i <= n; ++i) {
                j.assign(static_cast<std::size_t>(L + 2), 0.0);
                dj.assign(j.size(), 0.0);
                lattice::LIB_BESSR(kl * mesh.r(i, t), j, dj, L + 1);
                auto A = [&](int lm) {
                    // Recovers l from the running index, since lm - 1 runs from l² to l² + 2l. For
                    // lm = 4 the root is 1.73 and gives 1, for lm = 5 it is 2 and gives 2. The
                    // small offset protects perfect squares from rounding down.
                    const int l = static_cast<int>(std::sqrt(lm - 1.0) + 1e-9);
                    return FOUR_PI * j[static_cast<std::size_t>(l)] * std::conj(y[static_cast<std::size_t>(lm - 1)]) * ph;
                };
                if (scalar) {
                    for (int lm = 1; lm <= nlm; ++lm) {
                        const cplx v = 0.5 * A(lm) * static_cast<double>(geo.nspin) * s;
                        f.v_mt(i, lm - 1, a, 0, 0) += v;
                        f.v_mt(i, lm - 1, a, last, 0) += v;
                    }
                    continue;
                }
                if (!transverse) continue;
                // The component e0 shifts the two spins in opposite directions, while em and ep go
                // to the two off-diagonal elements and exist just with two channels.
                if (code == kPlwave0) {
                    for (int lm = 1; lm <= nlm; ++lm) {
                        const cplx v = s * A(lm);
                        f.v_mt(i, lm - 1, a, 0, 0) += v * e0;
                        f.v_mt(i, lm - 1, a, 1, 0) -= v * e0;
                        if (two_channels) {
                            f.v_mt(i, lm - 1, a, 0, 1) += v * em;
                            f.v_mt(i, lm - 1, a, 1, 1) += v * ep;
                        }
                    }
                } else if (code == kPlwave1 && two_channels) {
                    const GroundSplitting& g = need(ground, false);
                    if (g.gaunt->lg < L)
                        engine::stop_in("LRT_EXTPOT", {"The Gaunt table does not reach l = " + std::to_string(L) + "."});
                    // Product of the plane wave (l1, m1) with the ground-state splitting (l2, m2),
                    // projected on (l'', m'') through Gaunt coefficients. The splitting is stored
                    // under its allowed components, so each lm must be translated and is skipped
                    // if it has none.
                    for (int l1 = 0; l1 <= L; ++l1)
                        for (int m1 = -l1; m1 <= l1; ++m1) {
                            const int L1 = l1 * (l1 + 1) + m1 + 1;
                            const cplx pwt = s * (ph / 2.0) * FOUR_PI * j[static_cast<std::size_t>(l1)] *
                                             y[static_cast<std::size_t>(L1 - 1)];
                            for (int l2 = 0; l2 <= L; ++l2)
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    const int L2 = l2 * (l2 + 1) + m2 + 1;
                                    const int c = g.comps->component(L2, a);
                                    if (c < 0) continue;
                                    const cplx dv = (*g.v_mt)(i, c, a, 0, 0) - (*g.v_mt)(i, c, a, 1, 0);
                                    const int mpp = m2 - m1;
                                    // Parity makes l'' advance by 2, and terms above the sphere's
                                    // L are dropped. For l1 = 1, l2 = 2 it takes 1 and 3, stored
                                    // in the table at l''/2 = 0 and 1. The power of i then has an
                                    // even exponent and is a sign: i² = -1 for l'' = 1 and +1 for
                                    // l'' = 3.
                                    for (int lpp = std::abs(l1 - l2); lpp <= std::min(l1 + l2, L); lpp += 2) {
                                        if (std::abs(mpp) > lpp) continue;
                                        const int Lpp = lpp * (lpp + 1) + mpp + 1;
                                        const cplx v = pwt * dv * (*g.gaunt)(lpp / 2, L2, L1) * i_power(l1 + l2 - lpp);
                                        f.v_mt(i, Lpp - 1, a, 0, 1) += v * em;
                                        f.v_mt(i, Lpp - 1, a, 1, 1) += v * ep;
                                    }
                                }
                        }
                } else if (code == kPlwave2 && two_channels) {
                    // Here the splitting is taken without the wave: neither phase nor Bessel
                    // function enters, and no product of harmonics is needed. This code has no
                    // interstitial counterpart below, so for these polarisations it acts inside
                    // the spheres alone.
                    const GroundSplitting& g = need(ground, false);
                    for (int lm = 1; lm <= nlm; ++lm) {
                        const int c = g.comps->component(lm, a);
                        if (c < 0) continue;
                        const cplx dv = (*g.v_mt)(i, c, a, 0, 0) - (*g.v_mt)(i, c, a, 1, 0);
                        f.v_mt(i, lm - 1, a, 0, 1) += s * (em / 2.0) * dv;
                        f.v_mt(i, lm - 1, a, 1, 1) += s * (ep / 2.0) * dv;
                    }
                }
            }
        }

        // The interstitial at G = K − q.
        int g0 = -1;
        // A pure plane wave has a single interstitial coefficient, at the G for which q + G equals
        // the field's wave vector. The comparison allows 1e-10 in each coordinate. If no G
        // matches, g0 stays -1 and the direct terms add nothing to the interstitial.
        for (int g = 0; g <= geo.nplw() && g0 < 0; ++g) {
            const lattice::Vec3& G = geo.gplw[static_cast<std::size_t>(g)];
            bool same = true;
            for (int d = 0; d < 3; ++d) same = same && std::abs(G[static_cast<std::size_t>(d)] - (fd.k[static_cast<std::size_t>(d)] - q[static_cast<std::size_t>(d)])) < 1e-10;
            if (same) g0 = g;
        }
        if (g0 >= 0) {
            if (scalar) {
                const double v = 0.5 * s * geo.nspin;
                f.v_pw(g0, 0, 0) += v;
                f.v_pw(g0, last, 0) += v;
            } else if (code == kPlwave0 && two_spins) {
                f.v_pw(g0, 0, 0) += s * e0;
                f.v_pw(g0, 1, 0) -= s * e0;
                if (two_channels) {
                    f.v_pw(g0, 0, 1) += s * em;
                    f.v_pw(g0, 1, 1) += s * ep;
                }
            }
        }
        if (!scalar && code == kPlwave1 && two_spins && two_channels) {
            const GroundSplitting& g = need(ground, true);
            const scfsetup::PlaneWaves& pw = *g.pw;
            // The index is checked before KVEC is read with it, and KVEC must also cover every
            // wave of the response set, because the loop below reads it up to geo.nplw().
            if (fd.k_index < 0 || fd.k_index > pw.NPLW || static_cast<int>(pw.KVEC.size()) <= geo.nplw())
                engine::stop_in("LRT_EXTPOT", {"The perturbation's plane-wave index " + std::to_string(fd.k_index) +
                                               " is not in the plane-wave set."});
            const std::array<int, 3>& kp = pw.KVEC[static_cast<std::size_t>(fd.k_index)];
            for (int G = 0; G <= geo.nplw(); ++G) {
                const std::array<int, 3>& kg = pw.KVEC[static_cast<std::size_t>(G)];
                // Multiplying by a plane wave in real space shifts the coefficients: the one at G
                // takes the splitting at G minus the field's vector. Differences falling outside
                // the set are left out, so the product is truncated there.
                const int nidx = pw.indg({kg[0] - kp[0], kg[1] - kp[1], kg[2] - kp[2]});
                if (nidx < 0 || nidx > geo.nplw()) continue;
                const cplx dv0 = (*g.v_pw)(nidx, 0, 0) - (*g.v_pw)(nidx, 1, 0);
                f.v_pw(G, 0, 1) += 0.5 * s * em * dv0;
                f.v_pw(G, 1, 1) += 0.5 * s * ep * dv0;
            }
        }
        return;
    }

    // Correlated-state fields.
    if (code < kCstate0 || code > kCstate2 || !correlated || correlated->atoms.empty()) return;
    const CorrelatedField& cf = *correlated;
    for (std::size_t k = 0; k < cf.atoms.size(); ++k) {
        const int a = cf.atoms[k];
        const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(fd.k, geo.tau[static_cast<std::size_t>(a)]));
        for (int l : cf.lvalues[k])
            for (int m = -l; m <= l; ++m)
                for (int mp = -l; mp <= l; ++mp) {
                    if (scalar) {
                        const cplx v = 0.5 * geo.nspin * s * ph;
                        cf.dv(a, 0, 0, l, m, mp) += v;
                        cf.dv(a, last, 0, l, m, mp) += v;
                        continue;
                    }
                    if (!two_spins) continue;
                    // The direct field: e0 splits the two spins, and ep and em enter the
                    // off-diagonal elements with weight √2. All of them carry the atom's phase.
                    if (code == kCstate0) {
                        cf.dv(a, 0, 0, l, m, mp) += s * e0 * ph;
                        cf.dv(a, 1, 0, l, m, mp) -= s * e0 * ph;
                        if (two_channels) {
                            cf.dv(a, 0, 1, l, m, mp) += s * (SQRT2 * ep) * ph;
                            cf.dv(a, 1, 1, l, m, mp) += s * (-SQRT2 * em) * ph;
                        }
                    } else if (two_channels) {
                        // The field acts through the difference between the spins of `bmas` less
                        // that of `eloc`, so the part held in `eloc` does not count. The weight is
                        // 1/√2, half the √2 of the direct field, in the same way as the plane-wave
                        // codes halve the splitting.
                        const cplx dm = (cf.bmas(a, 0, l, m, mp) - cf.bmas(a, 1, l, m, mp)) -
                                        (cf.eloc(a, 0, l, m, mp) - cf.eloc(a, 1, l, m, mp));
                        // Code kCstate1 keeps the atom's phase and kCstate2 replaces it by 1, so
                        // every atom is then driven in step.
                        const cplx w = code == kCstate1 ? ph : cplx{1.0, 0.0};
                        cf.dv(a, 0, 1, l, m, mp) += s * (ep * RSQRT2) * dm * w;
                        cf.dv(a, 1, 1, l, m, mp) += s * (-em * RSQRT2) * dm * w;
                    }
                }
    }
}

}  // namespace lrt_scf
