// The outer-plane-wave terms of a panel's first-order interstitial density,
// checked in real space: every term a(i) c(j) stored at G_j - G_i is the
// product L(r) R(r) of the functions sum_i a(i) exp(-2 pi i G_i.r) and
// sum_j c(j) exp(2 pi i G_j.r).  The outer parts of the envelope orbitals
// are their plane-wave expansions centred on their atoms, beyond the
// Taylor radius and up to each orbital's own cut-off; the outer x outer
// term is sum W(b, b') conj(phi_b(r)) phi~_b'(r).  The plane-wave list
// holds every difference, so the real-space sum is complete.  Cases: band
// mode with two channels and spins, phonons with the displaced atom's
// moving-basis terms, phonon restart (none), the Taylor key off (nothing).

#include "lrt_kernel/interstitial_density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace lrt_kernel {
namespace {

// The helpers and the fixture work in reduced units: plane waves are integer triples, positions
// are fractions of the cubic cell edge, and a phase is 2 pi times their dot product. The lattice
// constant then enters the test's own gradient factor as 2 pi / a.
constexpr double kPi = std::numbers::pi;
constexpr double kAlat = 5.5;
std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// One row of the test. keyt 0 or task 5 must leave the density untouched, and scheme 2 with a task
// other than 2 switches on the moving-basis terms. my affects the expected value in those moving
// rows alone.
struct Case {
    int keyt, scheme, task, nspin, norbs, my;
};

// The input holds pointers to env and box and callbacks bound to this, so a fixture has to stay at
// the address where it was built; copying one would leave the copy's input referring to the
// source.
struct Fixture {
    std::vector<std::array<int, 3>> n;
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    numkernels::PlaneWaveBox box;
    numkernels::EnvelopeSetup env;
    InterstitialDensityInput in;
    int ngtei = 0, nghan = 0, nb = 0;
    std::mt19937 gen{109};
    std::vector<OuterProductRecord> recs;
    std::vector<MovingBasisRecord> mbs;
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    std::vector<cplx> random(std::size_t k) {
        std::vector<cplx> v(k);
        for (auto& x : v) x = {uni(), uni()};
        return v;
    }
    int n2(const std::array<int, 3>& v) const { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

    explicit Fixture(const Case& c) {
        // The squared length limit of 8 is twice what the orbitals need and more: they stop at
        // squared length 2, so a difference G_j - G_i has length at most 2 sqrt(2), squared 8.
        // Shrinking the limit would drop products from the list and break the real-space
        // comparison.
        for (int a = -4; a <= 4; ++a)
            for (int b = -4; b <= 4; ++b)
                for (int d = -4; d <= 4; ++d)
                    if (a * a + b * b + d * d <= 8) n.push_back({a, b, d});
        // Ordering by length puts G = 0 at index 0 and keeps shells contiguous, which lets a
        // single last index describe a cut-off. The stable sort keeps the loop order inside a
        // shell.
        std::stable_sort(n.begin(), n.end(), [&](const auto& x, const auto& y) { return n2(x) < n2(y); });
        // Entries stay -1 for triples in the box that are not in the list. The first component
        // runs fastest: (1, 0, -1) goes to 5 + 9*4 + 81*3 = 284.
        indg.assign(9 * 9 * 9, -1);
        for (std::size_t i = 0; i < n.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                kvec.push_back(n[i][uz(k)]);
                gplw.push_back(n[i][uz(k)]);
            }
            indg[uz((n[i][0] + 4) + 9 * (n[i][1] + 4) + 81 * (n[i][2] + 4))] = static_cast<int>(i);
            // Both limits are last indices, not counts, so index 0 is included. One plus six waves
            // give ngtei = 6, and twelve more give nghan = 18; the outer range is therefore 7 to
            // 18.
            if (n2(n[i]) <= 1) ngtei = static_cast<int>(i);
            if (n2(n[i]) <= 2) nghan = static_cast<int>(i);
        }
        box = numkernels::PlaneWaveBox{kvec, {-4, -4, -4}, {4, 4, 4}, indg};
        env.alat = kAlat;
        env.volume = kAlat * kAlat * kAlat;
        env.gplw = gplw;
        env.count_hankel = nghan;
        env.count_interstitial = ngtei;
        env.lmax_bound = 1;
        env.nsort_bound = 2;
        env.nkappa_bound = 2;
        env.sort_lmax = {1, 1};
        env.sort_radius = {1.1, 1.3};
        env.panel_nkappa = {2};
        env.energy = {cplx(-0.3, 0.0), cplx(-1.1, 0.0)};
        // (l, sort, kappa): cut-offs inside, at and beyond the outer range.
        for (int k = 0; k < 2; ++k)
            for (int s = 0; s < 2; ++s)
                for (int l = 0; l <= 1; ++l)
                    env.channels.push_back({true, 0.9 + 0.2 * l + 0.1 * s, (l + s + k) % 3 == 0 ? ngtei : nghan - 3 * k});
        in.keyt = c.keyt;
        in.lrt_scheme = c.scheme;
        in.runtask_state = c.task;
        in.my = c.my;
        // The displaced atom is atom 2, which sits away from the origin, so its phase factors
        // differ from one and a wrong sign or a missing phase shows up.
        in.iptb = 2;
        in.natom = 2;
        in.nspin = c.nspin;
        in.norbs = c.norbs;
        // Atom and sort numbers coincide here, and the test relies on it when it passes an atom
        // number where ngcut or the envelope table expects a sort.
        in.atom_sort = {1, 2};
        in.lmaxb = {1, 1};
        in.tau = {{{0.0, 0.0, 0.0}}, {{0.3, 0.45, 0.2}}};
        in.q = {0.125, -0.25, 0.375};
        in.ngtei = ngtei;
        in.nghan = nghan;
        in.envelopes = &env;
        in.box = &box;
        in.ncolumn = static_cast<int>(n.size());
        // p of atom 1 at kappa 1 is not in the basis.
        in.in_basis = [](int l, int a, int k) { return !(a == 1 && l == 1 && k == 1); };
        // Atom 1 contributes 4 + 1 functions and atom 2 contributes 4 + 4, so nb = 13. The count
        // must be complete before the records below are sized.
        for (int a = 1; a <= 2; ++a)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l <= 1; ++l)
                    if (in.in_basis(l, a, k)) nb += 2 * l + 1;
        in.nb = nb;
        // Basis positions in reverse order of the orbital loop.
        in.orbidx = [this](int lm, int a, int k) {
            // Walks the orbitals in the order that counted nb and mirrors the position: the first
            // orbital gets 13, the last gets 1, and one outside the basis gets 0. The reversal
            // exposes code that takes loop order for basis order.
            int pos = 0;
            for (int aa = 1; aa <= 2; ++aa)
                for (int kk = 0; kk < 2; ++kk)
                    for (int l = 0; l <= 1; ++l)
                        if (in.in_basis(l, aa, kk))
                            for (int mm = 1; mm <= 2 * l + 1; ++mm) {
                                ++pos;
                                if (aa == a && kk == k && l * l + mm == lm) return nb + 1 - pos;
                            }
            return 0;
        };
        in.ngcut = [this](int l, int s, int k) { return env.channel(l, s - 1, k, 0).count; };
        // The inner side of a mixed product covers waves 0 to 6, hence 7 columns of nb rows.
        const std::size_t m1 = uz(std::min(ngtei, nghan) + 1);
        // One record per spin and channel, numbered from 1 with spin fastest, which is why the
        // callbacks below subtract one.
        for (int r = 0; r < c.nspin * c.norbs; ++r) {
            recs.push_back({random(uz(nb * nb)), random(uz(nb) * m1), random(uz(nb) * m1)});
            mbs.push_back({random(uz(nb * nb)), random(uz(nb) * m1), random(uz(nb * nb)), random(uz(nb) * m1)});
        }
        in.products = [this](int r) { return recs[uz(r - 1)]; };
        in.moving_basis = [this](int r) { return mbs[uz(r - 1)]; };
    }
};

// The outer coefficients, written out: orbital (a, k, l, m) at plane wave i.
struct Orbital {
    // The atom a, the index lm and the basis position b count from 1, the kappa index k from 0. n
    // is the last plane wave of the orbital; n = 6 equals ngtei and leaves its outer sum empty.
    int a, k, l, lm, b, n;
};

TEST(InterstitialDensity, OuterTermsAreTheRealSpaceProducts) {
    for (const Case c : {Case{1, 1, 1, 2, 2, 0}, {1, 2, 1, 1, 1, 1}, {1, 2, 1, 2, 1, -1}, {1, 2, 2, 1, 1, 0},
                         {0, 1, 1, 1, 1, 0}, {1, 3, 5, 1, 1, 0}}) {
        Fixture f(c);
        const auto size = uz(f.in.ncolumn * c.nspin * c.norbs);
        // Random starting values distinguish adding to the density from overwriting it, and the
        // two rows without work must return them exactly.
        std::vector<cplx> dps = f.random(size);
        const auto start = dps;
        LRT_DPSBND(f.in, dps);
        if (c.keyt == 0 || c.task == 5) {
            EXPECT_EQ(dps, start);
            continue;
        }
        // The envelope tables at G and q + G.
        const int ldyl = 4;
        // Four harmonics per wave cover l = 0 and 1; the y tables run over lm first, then the
        // plane wave.
        std::vector<cplx> y0(uz(ldyl * (f.nghan + 1))), yq(y0.size());
        std::vector<cplx> h0(uz(2 * 2 * 2 * (f.nghan + 1))), hq(h0.size());
        std::array<double, 3> qc{};
        const std::array<double, 3> zero{};
        numkernels::LIB_YLMPHSUM(f.env, std::span<const double, 3>(zero), 1, 0, qc, y0, ldyl, h0, {});
        numkernels::LIB_YLMPHSUM(f.env, std::span<const double, 3>(f.in.q), 1, 0, qc, yq, ldyl, hq, {});
        std::vector<Orbital> orb;
        for (int a = 1; a <= 2; ++a)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l <= 1; ++l)
                    if (f.in.in_basis(l, a, k))
                        for (int mm = -l; mm <= l; ++mm)
                            orb.push_back({a, k, l, l * l + l + mm + 1, f.in.orbidx(l * l + l + mm + 1, a, k), f.in.ngcut(l, a, k)});
        // This condition selects which expected terms exist: the row with scheme 2 and task 2 must
        // give the plain products alone, although the moving-basis records are filled there as
        // well.
        const bool moving = c.scheme == 2 && c.task != 2;
        const double tpa = 2.0 * kPi / kAlat;
        auto G = [&](int i, bool shifted) {
            std::array<double, 3> g{double(f.n[uz(i)][0]), double(f.n[uz(i)][1]), double(f.n[uz(i)][2])};
            if (shifted)
                for (int d = 0; d < 3; ++d) g[uz(d)] += f.in.q[uz(d)];
            return g;
        };
        // Spherical component my of a vector, for 1, -1 and 0 in turn: (1, 0, 0) gives -0.707,
        // 0.707 and 0.
        auto sph = [&](const std::array<double, 3>& v) {
            const double s = std::sqrt(0.5);
            return c.my == 1 ? -s * cplx(v[0], v[1]) : c.my == -1 ? s * cplx(v[0], -v[1]) : cplx(v[2]);
        };
        // phi_o(r) on its outer range: bra side at G (shift 0), ket side at q + G (periodic part).
        auto coefficient = [&](const Orbital& o, int i, bool shifted) {
            const auto g = G(i, shifted);
            const auto& t = f.in.tau[uz(o.a - 1)];
            // Centring the expansion on the atom gives exp(-2 pi i g.tau), with q included in g on
            // the ket side. The gradient signs in L and R come from differentiating this phase
            // with respect to tau.
            const cplx e = std::polar(1.0, -2.0 * kPi * (g[0] * t[0] + g[1] * t[1] + g[2] * t[2]));
            const auto& y = shifted ? yq : y0;
            const auto& h = shifted ? hq : h0;
            return e * y[uz(o.lm - 1 + ldyl * i)] * h[numkernels::hk_index(f.env, o.l, o.a - 1, o.k, i)];
        };
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> r{f.uni(), f.uni(), f.uni()};
            // q is left out of the wave even for the ket, so the products are the lattice-periodic
            // part of the density, matching columns stored at G_j - G_i.
            auto wave = [&](int i, double sign) {
                const auto g = G(i, false);
                return std::polar(1.0, sign * 2.0 * kPi * (g[0] * r[0] + g[1] * r[1] + g[2] * r[2]));
            };
            for (int io = 1; io <= c.norbs; ++io)
                for (int is = 1; is <= c.nspin; ++is) {
                    const int rn = (io - 1) * c.nspin + is;
                    const auto& rec = f.recs[uz(rn - 1)];
                    const auto& mb = f.mbs[uz(rn - 1)];
                    // Columns are laid out like the record numbers, spin inside channel: with two
                    // spins, io = 2 and is = 1 give record 3 and offset 2*93 = 186.
                    const auto off = uz(f.in.ncolumn) * uz((is - 1) + c.nspin * (io - 1));
                    cplx got, base;
                    for (int p = 0; p < f.in.ncolumn; ++p) {
                        got += dps[off + uz(p)] * wave(p, 1.0);
                        base += start[off + uz(p)] * wave(p, 1.0);
                    }
                    // Bra (L) and ket (R) functions of each orbital.
                    auto L = [&](const Orbital& o, bool grad) {
                        cplx s;
                        for (int i = f.ngtei + 1; i <= o.n; ++i) {
                            cplx v = std::conj(coefficient(o, i, false));
                            // The factor is applied after the conjugation: the bra's phase
                            // derivative has sign +i, while the spherical component belongs to the
                            // displacement and is not conjugated.
                            if (grad) v *= cplx(0.0, tpa) * sph(G(i, false));
                            s += v * wave(i, -1.0);
                        }
                        return s;
                    };
                    auto R = [&](const Orbital& o, bool grad) {
                        cplx s;
                        for (int j = f.ngtei + 1; j <= o.n; ++j) {
                            cplx v = coefficient(o, j, true);
                            // The ket's derivative has the opposite sign and uses q + G, since its
                            // phase at the atom carries q too.
                            if (grad) v *= -cplx(0.0, tpa) * sph(G(j, true));
                            s += v * wave(j, 1.0);
                        }
                        return s;
                    };
                    auto inner = [&](const std::vector<cplx>& x, int b, double sign) {
                        cplx s;
                        // The basis position runs fastest in these tables, then the plane wave
                        // from 0.
                        for (int i = 0; i <= std::min(f.ngtei, f.nghan); ++i) s += x[uz((b - 1) + f.nb * i)] * wave(i, sign);
                        return s;
                    };
                    // Inner times inner products are absent from the sum because the routine is
                    // expected to add just the terms with at least one outer factor.
                    cplx want = base;
                    for (const Orbital& o : orb) {
                        const bool own = moving && o.a == f.in.iptb;
                        want += inner(rec.x1, o.b, -1.0) * R(o, false) + L(o, false) * inner(rec.x2, o.b, 1.0);
                        if (own) want += inner(mb.z1, o.b, -1.0) * R(o, true) + L(o, true) * inner(mb.z2, o.b, 1.0);
                        for (const Orbital& o2 : orb) {
                            // The bra's position is the row and the ket's the column. Since the
                            // random matrices are not Hermitian, a transposed index would be
                            // noticed.
                            const auto bb = uz((o.b - 1) + f.nb * (o2.b - 1));
                            want += L(o, false) * rec.w[bb] * R(o2, false);
                            // p1 goes with the gradient of a ket on the displaced atom, p2 with
                            // that of a bra there; a pair with both orbitals on atom 2 takes both.
                            if (moving && o2.a == f.in.iptb) want += L(o, false) * mb.p1[bb] * R(o2, true);
                            if (own) want += L(o, true) * mb.p2[bb] * R(o2, false);
                        }
                    }
                    EXPECT_NEAR(std::abs(got - want), 0.0, 1e-9 * std::max(1.0, std::abs(want)))
                        << "scheme " << c.scheme << " task " << c.task << " io " << io << " is " << is;
                    // Guards against an empty comparison: without a visible contribution, the
                    // check above would also pass for a routine that adds nothing.
                    EXPECT_GT(std::abs(want - base), 1e-6);
                }
        }
    }
}

}  // namespace
}  // namespace lrt_kernel
