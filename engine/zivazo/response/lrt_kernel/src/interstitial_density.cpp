/*
 * Adds to the density columns those plane-wave products in which at least one factor lies beyond
 * wave ngtei; products of two inner waves are not formed here. Each orbital's outer coefficients
 * are built from harmonics, radial factors and structure phases, conjugated at G for the left
 * factor and at q + G for the right. For every perturbed state the outer-product record then links
 * them to the inner waves and to each other, and FFT_PLWMAPP receives each pair of factors with
 * its wave ranges. With a moving basis, gradient terms for atom iptb are added alongside.
 */
#include "lrt_kernel/interstitial_density.h"

#include <cmath>
#include <numbers>

namespace lrt_kernel {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// Spherical component my of a real vector.
cplx spherical(int my, double x, double y, double z) {
    constexpr double r = 0.7071067811865475;
    // With this sign the conjugate of component 1 of a real vector is minus component -1.
    if (my == 1) return -r * cplx(x, y);
    if (my == -1) return r * cplx(x, -y);
    return z;
}

struct Tables {
    int ldyl = 0;
    std::vector<cplx> yl, hk;
};

// Tabulates harmonics and radial factors of v + G for waves 0 to nghan, with ldyl harmonics per
// wave: lmax_bound = 3 gives 16.
Tables tables(const numkernels::EnvelopeSetup& env, const std::array<double, 3>& v, int ipan, int nghan) {
    Tables t;
    t.ldyl = (env.lmax_bound + 1) * (env.lmax_bound + 1);
    t.yl.assign(uz(t.ldyl * (nghan + 1)), cplx());
    t.hk.assign(uz((env.lmax_bound + 1) * env.nsort_bound * env.nkappa_bound * (nghan + 1)), cplx());
    std::array<double, 3> qc{};
    numkernels::LIB_YLMPHSUM(env, std::span<const double, 3>(v), 1, ipan - 1, qc, t.yl, t.ldyl, t.hk, {});
    return t;
}

}  // namespace

void LRT_DPSBND(const InterstitialDensityInput& in, std::vector<cplx>& dps) {
    // dps is left untouched in these cases.
    if (in.keyt == 0 || in.runtask_state == 5) return;
    const numkernels::EnvelopeSetup& env = *in.envelopes;
    const int nb = std::max(in.nb, 0);
    // The inner range ends at m, capped so that it never runs past the last wave, nghan.
    const int m = std::min(in.ngtei, in.nghan);
    const int nk = env.panel_nkappa[uz(in.ipan - 1)];
    const bool moving = in.lrt_scheme == 2 && in.runtask_state != 2;
    const double tpa = 2.0 * std::numbers::pi / env.alat;
    const Tables tq = tables(env, in.q, in.ipan, in.nghan);
    const Tables t0 = tables(env, {0.0, 0.0, 0.0}, in.ipan, in.nghan);
    auto G = [&](int i) {
        return std::array<double, 3>{env.gplw[uz(3 * i)], env.gplw[uz(3 * i + 1)], env.gplw[uz(3 * i + 2)]};
    };
    // Structure phases exp(-2 pi i v.tau_a) for v = G_i (shift 0) and q + G_i.
    auto phases = [&](int a, bool shifted) {
        std::vector<cplx> e(uz(in.nghan + 1));
        const auto& t = in.tau[uz(a - 1)];
        for (int i = 0; i <= in.nghan; ++i) {
            auto g = G(i);
            if (shifted)
                for (int d = 0; d < 3; ++d) g[uz(d)] += in.q[uz(d)];
            const double x = -2.0 * std::numbers::pi * (g[0] * t[0] + g[1] * t[1] + g[2] * t[2]);
            e[uz(i)] = {std::cos(x), std::sin(x)};
        }
        return e;
    };
    struct Orbital {
        int a, sort, k, l, lm, b, n;
    };
    // The list fixes the loop order, while b holds the orbital's own index from 1 in the records,
    // so the two orders need not agree. For l = 1, lm takes the values 2, 3 and 4.
    std::vector<Orbital> orbitals;
    for (int a = 1; a <= in.natom; ++a) {
        const int s = in.atom_sort[uz(a - 1)];
        for (int k = 0; k < nk; ++k)
            for (int l = 0; l <= in.lmaxb[uz(s - 1)]; ++l) {
                if (!in.in_basis(l, a, k)) continue;
                for (int mm = -l; mm <= l; ++mm) {
                    const int lm = l * l + l + mm + 1;
                    orbitals.push_back({a, s, k, l, lm, in.orbidx(lm, a, k), in.ngcut(l, s, k)});
                }
            }
    }
    // Atoms count from 1, so slot 0 stays empty.
    std::vector<std::vector<cplx>> e0(uz(in.natom + 1)), eq(uz(in.natom + 1));
    for (int a = 1; a <= in.natom; ++a) {
        e0[uz(a)] = phases(a, false);
        eq[uz(a)] = phases(a, true);
    }
    // Outer coefficients of an orbital on i = ngtei+1..n (zero elsewhere).
    const auto len = uz(in.nghan + 1);
    // The whole product is conjugated, since this is the left factor. The cutoff o.n must not
    // exceed nghan, the last index of c.
    auto bra = [&](const Orbital& o) {
        std::vector<cplx> c(len);
        for (int i = in.ngtei + 1; i <= o.n; ++i)
            c[uz(i)] = std::conj(e0[uz(o.a)][uz(i)] * t0.yl[uz(o.lm - 1 + t0.ldyl * i)] *
                                 t0.hk[numkernels::hk_index(env, o.l, o.sort - 1, o.k, i)]);
        return c;
    };
    auto ket = [&](const Orbital& o) {
        std::vector<cplx> c(len);
        for (int i = in.ngtei + 1; i <= o.n; ++i)
            c[uz(i)] = eq[uz(o.a)][uz(i)] * tq.yl[uz(o.lm - 1 + tq.ldyl * i)] *
                       tq.hk[numkernels::hk_index(env, o.l, o.sort - 1, o.k, i)];
        return c;
    };
    // The derivative of a structure phase with respect to the atom's position brings down -i (2 pi
    // / alat) v. The left factor is conjugated, hence the plus sign here and the minus in dket,
    // where v also includes q.
    auto dbra = [&](const std::vector<cplx>& c0) {
        std::vector<cplx> d(len);
        for (int i = in.ngtei + 1; i < static_cast<int>(len); ++i) {
            const auto g = G(i);
            d[uz(i)] = cplx(0.0, tpa) * spherical(in.my, g[0], g[1], g[2]) * c0[uz(i)];
        }
        return d;
    };
    auto dket = [&](const std::vector<cplx>& cq) {
        std::vector<cplx> d(len);
        for (int i = in.ngtei + 1; i < static_cast<int>(len); ++i) {
            auto g = G(i);
            for (int k = 0; k < 3; ++k) g[uz(k)] += in.q[uz(k)];
            d[uz(i)] = -cplx(0.0, tpa) * spherical(in.my, g[0], g[1], g[2]) * cq[uz(i)];
        }
        return d;
    };
    std::vector<std::vector<cplx>> kets;
    // Kets are made once because the inner loop below reads all of them for every orbital; they do
    // not depend on the perturbed state.
    for (const Orbital& o : orbitals) kets.push_back(ket(o));
    for (int io = 1; io <= in.norbs; ++io)
        for (int is = 1; is <= in.nspin; ++is) {
            const int n = (io - 1) * in.nspin + is;
            MovingBasisRecord mb;
            if (moving) mb = in.moving_basis(n);
            const OuterProductRecord rec = in.products(n);
            // Columns run over spin first, then io: ncolumn = 100, nspin = 2, io = 2 and is = 1
            // start at 200. dps must already be long enough for every column.
            const std::span<cplx> out = std::span<cplx>(dps).subspan(uz(in.ncolumn) * uz((is - 1) + in.nspin * (io - 1)), uz(in.ncolumn));
            auto column = [&](const std::vector<cplx>& x, int b) {
                std::vector<cplx> c(uz(m + 1));
                // Row b of a matrix with nb rows is spread through memory, so it is gathered into
                // a contiguous vector over the inner waves.
                for (int i = 0; i <= m; ++i) c[uz(i)] = x[uz((b - 1) + nb * i)];
                return c;
            };
            auto add = [&](std::span<const cplx> left, std::span<const cplx> right, int i1, int i2, int j1, int j2) {
                numkernels::FFT_PLWMAPP(*in.box, out, left, right, "P", i1, i2, j1, j2);
            };
            for (std::size_t c = 0; c < orbitals.size(); ++c) {
                const Orbital& o = orbitals[c];
                // An orbital cut off within the inner waves has no outer coefficients and
                // contributes nothing.
                if (o.n <= in.ngtei) continue;
                const bool own = moving && o.a == in.iptb;
                const std::vector<cplx> c0 = bra(o);
                const std::vector<cplx>& cq = kets[c];
                std::vector<cplx> d0, dq;
                if (own) {
                    d0 = dbra(c0);
                    dq = dket(cq);
                }
                // Inner waves on the left meet the outer ket here; the call with x2 below is the
                // mirror case, outer bra and inner right factor.
                add(column(rec.x1, o.b), cq, 0, m, in.ngtei + 1, o.n);
                if (own) add(column(mb.z1, o.b), dq, 0, m, in.ngtei + 1, o.n);
                add(c0, column(rec.x2, o.b), in.ngtei + 1, o.n, 0, m);
                if (own) add(d0, column(mb.z2, o.b), in.ngtei + 1, o.n, 0, m);
                // All second orbitals are summed into y and yp first, so the outer-outer part
                // takes one mapped product per first orbital rather than one per pair.
                std::vector<cplx> y(len), yp(len);
                for (std::size_t c2 = 0; c2 < orbitals.size(); ++c2) {
                    const Orbital& o2 = orbitals[c2];
                    if (o2.n <= in.ngtei) continue;
                    const auto bb = uz((o.b - 1) + nb * (o2.b - 1));
                    const std::vector<cplx>& cq2 = kets[c2];
                    for (int j = in.ngtei + 1; j <= o2.n; ++j) y[uz(j)] += rec.w[bb] * cq2[uz(j)];
                    // A gradient on the second orbital goes into y with weight p1, to be paired
                    // with the plain bra. One on the first orbital is carried by d0, so its
                    // weights p2 go into yp with plain kets.
                    if (moving && o2.a == in.iptb) {
                        const std::vector<cplx> dq2 = dket(cq2);
                        for (int j = in.ngtei + 1; j <= o2.n; ++j) y[uz(j)] += mb.p1[bb] * dq2[uz(j)];
                    }
                    if (own)
                        for (int j = in.ngtei + 1; j <= o2.n; ++j) yp[uz(j)] += mb.p2[bb] * cq2[uz(j)];
                }
                // The right range extends to nghan because the second orbitals have different
                // cutoffs; y is zero beyond the largest of them.
                add(c0, y, in.ngtei + 1, o.n, in.ngtei + 1, in.nghan);
                if (own) add(d0, yp, in.ngtei + 1, o.n, in.ngtei + 1, in.nghan);
            }
        }
}

}  // namespace lrt_kernel
