// The interstitial second-order terms.  Moving atom a by u multiplies its
// share of a state at p + G by exp(-2 pi i (p + G).u), so each term is a
// derivative of a matrix element of the potential between displaced
// shares: the second derivative of atom a1's own share (when a2 = a1), the
// mixed derivative of the two moved-basis shares, and the first derivative
// of a moved-basis share against the first-order potential.  The reference
// takes those derivatives by central differences of the displacements and
// the matrix elements as integrals over the cell on a real-space mesh,
// exact for these plane waves; neither the spherical-component factors nor
// the convolutions of the code enter it.

#include "phonons/interstitial_second_order.h"

#include "cubic_plane_waves.h"
#include "numkernels/plane_wave_convolution.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
constexpr double kAlat = 6.0;
constexpr int kMesh = 6;  // holds every product of the series without aliasing
constexpr int kBands = 2;

struct Case {
    int nspin = 1, norbs = 1;
    const char* name = "";
};

struct Fixture {
    Case c;
    cubic_waves::Lattice lat;
    int ngm = 0, nplw = 0, nch = 1;
    PairPlaneWaves pw;
    std::vector<cplx> vint, dvint;
    InterstitialSecondOrderInput in;
    std::vector<cplx> wave;  // exp(2 pi i n.r) of plane wave n at mesh point r

    explicit Fixture(const Case& cs) : c(cs) {
        ngm = lat.last_of_shell(2);
        nplw = static_cast<int>(lat.n.size()) - 1;
        nch = c.norbs == 2 ? 2 : c.nspin;
        std::mt19937 g(5u + static_cast<unsigned>(3 * c.nspin + c.norbs));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto rnd = [&] { return cplx(u(g), u(g)); };
        pw.kvk = {0.11, -0.07, 0.19};
        pw.kvkq = {0.11 + 0.25, -0.07, 0.19 - 0.125};
        const int njb = c.nspin * kBands;
        for (auto* a : {&pw.pwkt, &pw.pwqt}) {
            *a = lrt_kernel::PlaneWaveCoefficients(ngm, nch, njb);
            for (int jb = 1; jb <= njb; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int ig = 0; ig <= ngm; ++ig) (*a)(ig, ch, jb) = rnd();
        }
        for (auto* a : {&pw.pwka, &pw.pwkx, &pw.pwqx}) {
            a->resize(ngm, 2, nch, njb);
            for (auto& x : a->v) x = rnd();
        }
        vint.resize(uz(nplw + 1) * uz(c.nspin * c.norbs));
        dvint.resize(vint.size());
        for (auto& x : vint) x = 0.3 * rnd();
        for (auto& x : dvint) x = 0.3 * rnd();
        in.nbfil = kBands;
        in.nspin = c.nspin;
        in.norbs = c.norbs;
        in.natom = 2;
        in.alat = kAlat;
        in.ngm = ngm;
        in.gplw = lat.gplw;
        in.box = &lat.box;
        in.nplw = nplw;
        in.vint = vint;
        in.dvint = dvint;
        in.images = &pw;
        const int m3 = kMesh * kMesh * kMesh;
        wave.resize(uz(nplw + 1) * uz(m3));
        for (int i = 0; i <= nplw; ++i)
            for (int r = 0; r < m3; ++r) {
                const int r1 = r % kMesh, r2 = (r / kMesh) % kMesh, r3 = r / (kMesh * kMesh);
                const auto& n = lat.n[uz(i)];
                wave[uz(i) * uz(m3) + uz(r)] =
                    std::polar(1.0, 2.0 * std::numbers::pi * (n[0] * r1 + n[1] * r2 + n[2] * r3) / kMesh);
            }
    }

    // A series on the mesh (the common Bloch factor of both sides dropped).
    std::vector<cplx> on_mesh(const std::vector<cplx>& x, int last) const {
        const int m3 = kMesh * kMesh * kMesh;
        std::vector<cplx> f(uz(m3));
        for (int i = 0; i <= last; ++i)
            for (int r = 0; r < m3; ++r) f[uz(r)] += x[uz(i)] * wave[uz(i) * uz(m3) + uz(r)];
        return f;
    }
    // <x|U|y>: the cell average of conj(x) U y.
    cplx element(const std::vector<cplx>& x, std::span<const cplx> u, const std::vector<cplx>& y) const {
        const std::vector<cplx> fx = on_mesh(x, ngm), fy = on_mesh(y, ngm);
        const std::vector<cplx> fu = on_mesh(std::vector<cplx>(u.begin(), u.end()), nplw);
        cplx s;
        for (std::size_t r = 0; r < fx.size(); ++r) s += std::conj(fx[r]) * fu[r] * fy[r];
        return s / static_cast<double>(fx.size());
    }
    // A share at wave vector p with its atom moved by d (bohr).
    std::vector<cplx> moved(std::vector<cplx> x, const Vec3& p, const Vec3& d) const {
        for (int i = 0; i <= ngm; ++i) {
            double t = 0.0;
            for (int k = 0; k < 3; ++k) t += (p[uz(k)] + lat.gplw[uz(3 * i + k)]) * d[uz(k)] / kAlat;
            x[uz(i)] *= std::polar(1.0, -2.0 * std::numbers::pi * t);
        }
        return x;
    }
    std::vector<cplx> take(const lrt_kernel::PlaneWaveCoefficients& a, int ch, int jb) const {
        std::vector<cplx> x(uz(ngm + 1));
        for (int i = 0; i <= ngm; ++i) x[uz(i)] = a(i, ch, jb);
        return x;
    }
    std::vector<cplx> take(const AtomPlaneWaves& a, int atom, int ch, int jb) const {
        std::vector<cplx> x(uz(ngm + 1));
        for (int i = 0; i <= ngm; ++i) x[uz(i)] = a(i, atom, ch, jb);
        return x;
    }
    std::span<const cplx> potential(const std::vector<cplx>& v, int s, int j) const {
        return std::span<const cplx>(v).subspan(uz(nplw + 1) * uz((s - 1) + c.nspin * (j - 1)), uz(nplw + 1));
    }
};

// The spherical basis: [v]_m = sum_x e(m)_x v_x.
cplx basis(int m, int x) {
    const double r = std::numbers::sqrt2;
    const std::array<std::array<cplx, 3>, 3> e{{{cplx(1.0 / r), cplx(0.0, -1.0 / r), 0.0},
                                               {0.0, 0.0, 1.0},
                                               {cplx(-1.0 / r), cplx(0.0, -1.0 / r), 0.0}}};
    return e[uz(m + 1)][uz(x)];
}
Vec3 axis(int x, double h) {
    Vec3 v{};
    v[uz(x)] = h;
    return v;
}
constexpr double kStep = 1e-4;  // bohr

// sum_xy e(ma)_x e(mb)_y d/da_x d/db_y F(a, b), central differences.
template <class F>
cplx mixed(int ma, int mb, F f) {
    cplx s;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            const double h = kStep;
            const cplx d = f(axis(x, h), axis(y, h)) - f(axis(x, h), axis(y, -h)) - f(axis(x, -h), axis(y, h)) +
                           f(axis(x, -h), axis(y, -h));
            s += basis(ma, x) * basis(mb, y) * d / (4.0 * h * h);
        }
    return s;
}
template <class F>
cplx first(int m, F f) {
    cplx s;
    for (int x = 0; x < 3; ++x) s += basis(m, x) * (f(axis(x, kStep)) - f(axis(x, -kStep))) / (2.0 * kStep);
    return s;
}
Vec3 plus(const Vec3& a, const Vec3& b, double w) { return {a[0] + w * b[0], a[1] + w * b[1], a[2] + w * b[2]}; }

// D2HK and D2HKQ of state ib for (m1, a1), (m2, a2).
std::pair<cplx, cplx> want(const Fixture& f, int m1, int a1, int m2, int a2, int ib) {
    const int sp = (ib - 1) % f.c.nspin + 1;
    cplx hk, hkq;
    const PairPlaneWaves& p = f.pw;
    for (int ic = 1; ic <= f.c.norbs; ++ic)
        for (int ii = 1; ii <= f.c.nspin; ++ii) {
            const int s1 = ii, s2 = ic == 1 ? ii : f.c.nspin + 1 - ii;
            if (f.c.norbs == 1 && sp != s1) continue;
            double beta = 1.0;
            if (s1 != s2) beta = ii == 1 ? -std::numbers::sqrt2 : std::numbers::sqrt2;
            const auto u0 = f.potential(f.vint, s2, ic), u1 = f.potential(f.dvint, s2, ic);
            const double same = a2 == a1 ? 1.0 : 0.0;
            const auto A1 = f.take(p.pwka, a1, s1, ib), A2 = f.take(p.pwka, a1, s2, ib);
            const auto X1 = f.take(p.pwqx, a1, s2, ib), X2 = f.take(p.pwqx, a2, s1, ib);
            const auto Y1 = f.take(p.pwkx, a1, s1, ib), Y2 = f.take(p.pwkx, a2, s2, ib);
            const auto K1 = f.take(p.pwkt, s1, ib), K2 = f.take(p.pwkt, s2, ib), Q1 = f.take(p.pwqt, s1, ib);
            // Atom a1's own share, moved by d1 and (when a2 = a1) by d2.
            const cplx t1 = mixed(m2, m1, [&](const Vec3& d2, const Vec3& d1) {
                return f.element(f.moved(A1, p.kvk, plus(d1, d2, same)), u0, K2);
            });
            const cplx t2 = mixed(m2, m1, [&](const Vec3& d2, const Vec3& d1) {
                return f.element(K1, u0, f.moved(A2, p.kvk, plus(d1, d2, same)));
            });
            // The moved-basis shares at k + q, and against the first-order potential.
            const cplx t3 = mixed(m2, m1, [&](const Vec3& d2, const Vec3& d1) {
                return f.element(f.moved(X2, p.kvkq, d2), u0, f.moved(X1, p.kvkq, d1));
            });
            const cplx t4 = -first(m2, [&](const Vec3& d) { return f.element(f.moved(X2, p.kvkq, d), u1, K2); });
            // The state at k + q: the moved-basis shares at k.
            const cplx t5 = mixed(m1, m2, [&](const Vec3& d1, const Vec3& d2) {
                return f.element(f.moved(Y1, p.kvk, d1), u0, f.moved(Y2, p.kvk, d2));
            });
            const cplx t6 = -first(m2, [&](const Vec3& d) { return f.element(Q1, u1, f.moved(Y2, p.kvk, d)); });
            hk += beta * (t1 + t2 + t3 + t4);
            hkq += beta * (t5 + t6);
        }
    return {hk, hkq};
}

TEST(InterstitialSecondOrder, TermsAreDerivativesOfMatrixElementsBetweenMovedShares) {
    for (const Case cs : {Case{1, 1, "one spin"}, Case{2, 1, "two spins"}, Case{2, 2, "spin-orbit, two spins"},
                          Case{1, 2, "spin-orbit, one spin"}}) {
        SCOPED_TRACE(cs.name);
        Fixture f(cs);
        // The ground-state products kept from the pair's first perturbation
        // serve the next ones; the ground-state map kept from an earlier
        // pair and the first-order maps kept by the first-order matrices
        // (the transposes of this routine's) serve every pair.
        enum class Keep { nothing, products, maps };
        for (const Keep how : {Keep::nothing, Keep::products, Keep::maps}) {
            const bool keep = how != Keep::nothing;
            SCOPED_TRACE(how == Keep::maps ? "maps kept" : keep ? "ground-state products kept" : "made in every call");
            responsesums::SecondOrderTerms d2;
            d2.resize(2, cs.nspin * kBands);
            for (auto* v : {&d2.hk, &d2.ok, &d2.hkq, &d2.okq})
                for (std::size_t i = 0; i < v->size(); ++i) (*v)[i] = cplx(0.25, 1e-3 * static_cast<double>(i % 89));
            const responsesums::SecondOrderTerms start = d2;
            const std::vector<std::pair<int, int>> done = (cs.nspin == 2 && cs.norbs == 1) || keep
                                                              ? std::vector<std::pair<int, int>>{{1, 2}, {0, 1}}
                                                              : std::vector<std::pair<int, int>>{{-1, 2}};
            InterstitialSecondOrderInput in = f.in;
            InterstitialGroundProducts kept;
            if (keep) in.kept = &kept;
            std::vector<std::vector<cplx>> first_order_maps(uz(cs.nspin * cs.norbs));
            if (how == Keep::maps) {
                // An earlier pair's call leaves the ground-state map; the
                // pair's products go with it.
                responsesums::SecondOrderTerms other = d2;
                PHN_D2INT(0, 2, in, other);
                kept.made = false;
                for (int j = 1; j <= cs.norbs; ++j)
                    for (int s = 1; s <= cs.nspin; ++s)
                        numkernels::convolution_matrix(f.lat.box, f.potential(f.dvint, s, j), f.ngm + 1,
                                                       first_order_maps[uz((s - 1) + cs.nspin * (j - 1))], true);
                in.first_order_maps = &first_order_maps;
                kept.map1.clear();
            }
            for (const auto& [m1, a1] : done) PHN_D2INT(m1, a1, in, d2);
            if (keep) {
                EXPECT_TRUE(kept.made);
                EXPECT_TRUE(kept.map_made);
            }
            if (how == Keep::maps) {
                EXPECT_TRUE(kept.map1.empty()) << "the first-order maps were made again";
            }
            double scale = 0.0;
            for (std::size_t i = 0; i < d2.hk.size(); ++i)
                scale = std::max({scale, std::abs(d2.hk[i] - start.hk[i]), std::abs(d2.hkq[i] - start.hkq[i])});
            ASSERT_GT(scale, 1.0);
            for (int c = 1; c <= 3; ++c)
                for (int ib = 1; ib <= cs.nspin * kBands; ++ib)
                    for (int a2 = 1; a2 <= 2; ++a2)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            for (int a1 = 1; a1 <= 2; ++a1)
                                for (int m1 = -1; m1 <= 1; ++m1) {
                                    const std::size_t i = d2.index(m1, a1, m2, a2, ib, c);
                                    EXPECT_EQ(d2.ok[i], start.ok[i]);
                                    EXPECT_EQ(d2.okq[i], start.okq[i]);
                                    const bool hit = c == 3 && std::find(done.begin(), done.end(), std::pair{m1, a1}) != done.end();
                                    if (!hit) {
                                        EXPECT_EQ(d2.hk[i], start.hk[i]);
                                        EXPECT_EQ(d2.hkq[i], start.hkq[i]);
                                        continue;
                                    }
                                    const auto [hk, hkq] = want(f, m1, a1, m2, a2, ib);
                                    EXPECT_LT(std::abs(d2.hk[i] - start.hk[i] - hk), 1e-6 * scale) << m1 << a1 << m2 << a2 << ib;
                                    EXPECT_LT(std::abs(d2.hkq[i] - start.hkq[i] - hkq), 1e-6 * scale) << m1 << a1 << m2 << a2 << ib;
                                }
        }
    }
}

// No plane waves inside the Taylor sphere, no occupied bands, or another
// mode: nothing changes.
TEST(InterstitialSecondOrder, EmptySumsAndOtherModesChangeNothing) {
    Fixture f(Case{2, 1, "two spins"});
    responsesums::SecondOrderTerms d2;
    d2.resize(2, 2 * kBands);
    for (auto change : {+[](InterstitialSecondOrderInput& in) { in.ngm = -1; },
                        +[](InterstitialSecondOrderInput& in) { in.nbfil = 0; },
                        +[](InterstitialSecondOrderInput& in) { in.mode = 5; }}) {
        InterstitialSecondOrderInput in = f.in;
        change(in);
        PHN_D2INT(1, 1, in, d2);
        for (const cplx& x : d2.hk) ASSERT_EQ(x, cplx());
        for (const cplx& x : d2.hkq) ASSERT_EQ(x, cplx());
    }
}

}  // namespace
}  // namespace phonons
