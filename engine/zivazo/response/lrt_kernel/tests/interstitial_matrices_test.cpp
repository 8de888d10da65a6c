// The interstitial first-order matrix elements against real-space
// quadrature: the band states, the potentials and the displaced orbitals'
// gradients are summed as functions on an 8^3 grid of the simple cubic
// cell, which integrates every product of these band-limited functions
// exactly, and the matrix element is the cell average of
// conj(bra) * V * ket.

#include "lrt_kernel/interstitial_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <random>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
constexpr double kPi = std::numbers::pi;
constexpr double kAlat = 5.5;
constexpr int kGrid = 8;

struct Case {
    int nspin = 1, norbs = 1, scheme = 1, task = 1, ipan = 1, my = 0;
    int w1 = 2, w2 = 2;  // the window's first band with empty states, last with filled ones (panel 1)
};

struct Fixture {
    Case cs;
    std::vector<std::array<int, 3>> n;
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    numkernels::PlaneWaveBox box;
    CoefficientTables t;
    InterstitialInputs in;
    PlaneWaveImages pw;
    std::vector<cplx> dpvw, vpw;
    int nb = 0, nbs = 0;

    explicit Fixture(const Case& c) : cs(c) {
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int d = -1; d <= 1; ++d) n.push_back({a, b, d});
        std::stable_sort(n.begin(), n.end(), [](const auto& x, const auto& y) {
            return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        });
        indg.assign(125, -1);
        for (std::size_t i = 0; i < n.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                kvec.push_back(n[i][uz(k)]);
                gplw.push_back(n[i][uz(k)]);
            }
            indg[uz((n[i][0] + 2) + 5 * (n[i][1] + 2) + 25 * (n[i][2] + 2))] = static_cast<int>(i);
        }
        box = numkernels::PlaneWaveBox{kvec, {-2, -2, -2}, {2, 2, 2}, indg};
        t.limits.nspin = c.nspin;
        t.limits.norbs = c.norbs;
        t.runtask_state = c.task;
        t.nb_total = {3, 2};
        t.nb_h = {0, 0};
        t.nb_empty = {c.w1, 1};
        t.nb_filled = {c.w2, 1};
        nb = t.nb_total[uz(c.ipan - 1)];
        nbs = c.nspin * nb;
        const int ng = static_cast<int>(n.size()) - 1;
        in.box = &box;
        in.gplw = gplw;
        in.ng = ng;
        in.alat = kAlat;
        in.npot = ng + 1;
        in.lrt_scheme = c.scheme;
        std::mt19937 gen(23);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto random = [&](std::vector<cplx>& v, std::size_t count) {
            v.resize(count);
            for (cplx& x : v) x = cplx(u(gen), u(gen));
        };
        random(dpvw, in.npot * uz(c.nspin * c.norbs));
        random(vpw, in.npot * uz(c.nspin * c.norbs));
        in.dpvw = dpvw;
        in.vpw = vpw;
        pw.xk = {0.17, -0.08, 0.31};
        pw.xkq = {0.17 + 0.25, -0.08, 0.31 - 0.125};
        const int nch = t.limits.nchannel();
        for (PlaneWaveCoefficients* a : {&pw.pwk, &pw.pwkq, &pw.dpwk, &pw.dpwkq}) {
            *a = PlaneWaveCoefficients(ng, nch, nbs);
            for (int jb = 1; jb <= nbs; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int ig = 0; ig <= ng; ++ig) (*a)(ig, ch, jb) = cplx(u(gen), u(gen)) / (1.0 + ig);
        }
    }

    // Values on the grid of sum_ig a(ig) exp(2 pi i (x + G_ig).u).
    std::vector<cplx> field(const std::vector<cplx>& a, const Vec3& x) const {
        std::vector<cplx> f(uz(kGrid * kGrid * kGrid));
        for (int p = 0; p < kGrid * kGrid * kGrid; ++p) {
            const double u[3] = {double(p % kGrid) / kGrid, double((p / kGrid) % kGrid) / kGrid, double(p / (kGrid * kGrid)) / kGrid};
            cplx sum = 0.0;
            for (std::size_t ig = 0; ig < a.size(); ++ig) {
                double ph = 0.0;
                for (int k = 0; k < 3; ++k) ph += (x[uz(k)] + n[ig][uz(k)]) * u[k];
                sum += a[ig] * std::polar(1.0, 2.0 * kPi * ph);
            }
            f[uz(p)] = sum;
        }
        return f;
    }
    std::vector<cplx> column(const PlaneWaveCoefficients& a, int ch, int jb) const {
        std::vector<cplx> v;
        for (int ig = 0; ig <= a.ngmax(); ++ig) v.push_back(a(ig, ch, jb));
        return v;
    }
    std::vector<cplx> potential(const std::vector<cplx>& v, int spin, int j) const {
        const auto o = uz(in.npot) * (uz(spin - 1) + uz(cs.nspin) * uz(j - 1));
        return {v.begin() + static_cast<long>(o), v.begin() + static_cast<long>(o) + in.npot};
    }
    static cplx average(const std::vector<cplx>& bra, const std::vector<cplx>& v, const std::vector<cplx>& ket) {
        cplx s = 0.0;
        for (std::size_t p = 0; p < bra.size(); ++p) s += std::conj(bra[p]) * v[p] * ket[p];
        return s / double(bra.size());
    }
    // (2 pi i / a) times the spherical component my of x + G, by plane wave:
    // h_my(p) on the ket side, g_my(p) = conj h_my(p) on the bra side.
    std::vector<cplx> gradient(const std::vector<cplx>& a, const Vec3& x, bool bra) const {
        std::vector<cplx> out(a.size());
        for (std::size_t ig = 0; ig < a.size(); ++ig) {
            const double px = x[0] + n[ig][0], py = x[1] + n[ig][1], pz = x[2] + n[ig][2];
            const cplx e = cs.my == 1 ? -cplx(px, py) / std::sqrt(2.0) : cs.my == -1 ? cplx(px, -py) / std::sqrt(2.0) : cplx(pz);
            out[ig] = cplx(0.0, 2.0 * kPi / kAlat) * (bra ? std::conj(e) : e) * a[ig];
        }
        return out;
    }
};

TEST(InterstitialMatrices, EqualTheCellAverageOfTheProductsInRealSpace) {
    const std::vector<Case> cases{{1, 1, 1, 1, 1, 0}, {1, 1, 2, 1, 1, 1},  {1, 1, 2, 3, 1, -1}, {1, 1, 2, 2, 1, 0},
                                  {2, 1, 1, 1, 1, 0}, {2, 2, 3, 1, 1, 0},  {2, 2, 2, 1, 1, 1},  {1, 1, 1, 1, 2, 0},
                                  {1, 1, 2, 4, 2, 0}, {1, 1, 1, 5, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 2},
                                  {2, 1, 2, 1, 1, -1, 1, 2},             {1, 1, 1, 1, 1, 0, 3, 1},
                                  {1, 1, 1, 1, 1, 0, 1, 3}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << "nspin " << cs.nspin << " norbs " << cs.norbs << " scheme " << cs.scheme
                                        << " task " << cs.task << " panel " << cs.ipan << " my " << cs.my << " window "
                                        << cs.w1 << ".." << cs.w2);
        Fixture f(cs);
        PairMatrix dv(f.nbs), bas(f.nbs);
        for (int j = 1; j <= f.nbs; ++j)
            for (int i = 1; i <= f.nbs; ++i) {
                dv(i, j) = cplx(i, 10 * j);
                bas(i, j) = cplx(3.0, 3.0);
            }
        const PairMatrix before = dv;
        LRT_DELMAT(f.t, f.in, f.pw, cs.my, cs.ipan, dv, bas);
        const bool moving = cs.scheme == 2 && cs.task != 2;
        const bool tasks45 = cs.task == 4 || cs.task == 5;
        int lo = 1, hi = f.nb;
        if (cs.task == 5) lo = hi = 2;
        const Vec3 q{f.pw.xkq[0] - f.pw.xk[0], f.pw.xkq[1] - f.pw.xk[1], f.pw.xkq[2] - f.pw.xk[2]};
        const Vec3 zero{};
        double scale = 0.0;
        int computed = 0, skipped = 0;
        for (int bp = 1; bp <= f.nb; ++bp)
            for (int c = 1; c <= cs.nspin; ++c)
                for (int b = 1; b <= f.nb; ++b)
                    for (int sp = 1; sp <= cs.nspin; ++sp) {
                        const int row = (bp - 1) * cs.nspin + c, col = (b - 1) * cs.nspin + sp;
                        const bool window = (b <= cs.w2 && bp >= cs.w1) || (b >= cs.w1 && bp <= cs.w2);
                        const bool in_range = bp >= lo && bp <= hi && b >= lo && b <= hi;
                        const bool sel = in_range && (tasks45 || (cs.ipan == 1 && window));
                        cplx want = 0.0, want_p = 0.0;
                        // Every (potential component j, spin s) block that pairs these spins.
                        for (int j = 1; j <= cs.norbs; ++j)
                            for (int s = 1; s <= cs.nspin; ++s) {
                                const int s_k = j == 1 ? s : cs.nspin - s + 1;
                                if (cs.norbs == 1 && (c != s || sp != s)) continue;
                                double fac = 1.0;
                                if (j == 2 && s != s_k) fac = s == 1 ? -std::sqrt(2.0) : std::sqrt(2.0);
                                const auto bra = f.field(f.column(f.pw.pwkq, s, row), f.pw.xkq);
                                const auto ket = f.field(f.column(f.pw.pwk, s_k, col), f.pw.xk);
                                want += fac * Fixture::average(bra, f.field(f.potential(f.dpvw, s_k, j), q), ket);
                                if (moving) {
                                    const auto v = f.field(f.potential(f.vpw, s_k, j), zero);
                                    const auto dbra = f.field(f.gradient(f.column(f.pw.dpwk, s, row), f.pw.xk, true), f.pw.xk);
                                    const auto dket = f.field(f.gradient(f.column(f.pw.dpwkq, s_k, col), f.pw.xkq, false), f.pw.xkq);
                                    const cplx p = Fixture::average(dbra, v, ket) + Fixture::average(bra, v, dket);
                                    want += fac * p;
                                    want_p += fac * p;
                                }
                            }
                        if (!sel) {
                            want = want_p = 0.0;
                            ++skipped;
                        } else {
                            ++computed;
                        }
                        scale = std::max(scale, std::abs(want));
                        EXPECT_NEAR(std::abs(dv(row, col) - before(row, col) - want), 0.0, 1e-11) << row << " " << col;
                        EXPECT_NEAR(std::abs(bas(row, col) - want_p), 0.0, 1e-11) << row << " " << col;
                    }
        // Tasks 4 and 5 compute every pair of their range; panel 2 in the
        // other tasks none, though the moving-basis slice is still cleared.
        if (tasks45 || cs.ipan == 1) {
            EXPECT_GT(scale, 0.05);
        }
        if (cs.ipan == 2 && !tasks45) {
            EXPECT_EQ(computed, 0);
        }
        if (cs.ipan == 1 && cs.task == 1 && cs.w2 < f.nb) {  // a window up to the top band keeps every pair
            EXPECT_GT(skipped, 0);
        }
    }
}

// A box carrying its table of differences (as the band pass hands it on)
// takes the all-rows branch where nothing moves: every element, the
// skipped pairs and the moving-basis slice included, has the bits of the
// plain box's sums, and a table shorter than the waves falls back to them.
// The potential's matrices kept between calls (made by the first, taken by
// the second), the ground-state potential's of the moving basis with them,
// give the same bits again, and so do the moving basis's products of the
// ground-state potential made by one component and taken by the others.
TEST(InterstitialMatrices, TabulatedBoxGivesThePlainBoxsBits) {
    const std::vector<Case> cases{{1, 1, 1, 1, 1, 0}, {2, 1, 1, 1, 1, 0}, {2, 2, 3, 1, 1, 0},
                                  {1, 1, 1, 1, 2, 0}, {1, 1, 1, 5, 1, 0}, {1, 1, 2, 1, 1, 1},
                                  {2, 2, 2, 1, 1, -1}};
    for (const Case& cs : cases)
        for (const bool short_table : {false, true}) {
            SCOPED_TRACE(testing::Message() << "nspin " << cs.nspin << " norbs " << cs.norbs << " scheme " << cs.scheme
                                            << " task " << cs.task << " panel " << cs.ipan << " short " << short_table);
            Fixture f(cs);
            const int count = f.in.ng + (short_table ? 0 : 1);
            const std::vector<int> table = numkernels::difference_table(f.box, count);
            numkernels::PlaneWaveBox tabulated = f.box;
            tabulated.differences = table;
            tabulated.tabulated = count;
            PairMatrix dv(f.nbs), bas(f.nbs);
            for (int j = 1; j <= f.nbs; ++j)
                for (int i = 1; i <= f.nbs; ++i) {
                    dv(i, j) = cplx(0.5 * i, -3.0 * j);
                    bas(i, j) = cplx(3.0, 3.0);
                }
            const PairMatrix dv0 = dv, bas0 = bas;
            PairMatrix dv2 = dv, bas2 = bas;
            LRT_DELMAT(f.t, f.in, f.pw, cs.my, cs.ipan, dv, bas);
            InterstitialInputs in2 = f.in;
            in2.box = &tabulated;
            LRT_DELMAT(f.t, in2, f.pw, cs.my, cs.ipan, dv2, bas2);
            for (int j = 1; j <= f.nbs; ++j)
                for (int i = 1; i <= f.nbs; ++i) {
                    EXPECT_EQ(std::memcmp(&dv(i, j), &dv2(i, j), sizeof(cplx)), 0) << i << " " << j;
                    EXPECT_EQ(std::memcmp(&bas(i, j), &bas2(i, j), sizeof(cplx)), 0) << i << " " << j;
                }
            std::vector<std::vector<cplx>> kept, kept0;
            InterstitialInputs in3 = in2;
            in3.kept_kernels = &kept;
            in3.kept_ground_kernels = &kept0;
            for (int call = 1; call <= 2; ++call) {
                PairMatrix dv3 = dv0, bas3 = bas0;
                LRT_DELMAT(f.t, in3, f.pw, cs.my, cs.ipan, dv3, bas3);
                for (int j = 1; j <= f.nbs; ++j)
                    for (int i = 1; i <= f.nbs; ++i) {
                        EXPECT_EQ(std::memcmp(&dv(i, j), &dv3(i, j), sizeof(cplx)), 0) << "call " << call << " " << i << " " << j;
                        EXPECT_EQ(std::memcmp(&bas(i, j), &bas3(i, j), sizeof(cplx)), 0) << "call " << call << " " << i << " " << j;
                    }
            }
            // The ground-state products made by one component and taken by
            // each other one: the bits of that component's own sums.
            std::vector<std::vector<cplx>> products;
            InterstitialInputs in4 = in3;
            in4.ground_products = &products;
            for (const int my : {cs.my, (cs.my + 2) % 3 - 1, (cs.my + 3) % 3 - 1}) {
                PairMatrix fresh = dv0, fresh_bas = bas0, taken = dv0, taken_bas = bas0;
                LRT_DELMAT(f.t, in3, f.pw, my, cs.ipan, fresh, fresh_bas);
                in4.ground_products_known = my != cs.my;
                LRT_DELMAT(f.t, in4, f.pw, my, cs.ipan, taken, taken_bas);
                for (int j = 1; j <= f.nbs; ++j)
                    for (int i = 1; i <= f.nbs; ++i) {
                        EXPECT_EQ(std::memcmp(&fresh(i, j), &taken(i, j), sizeof(cplx)), 0) << "my " << my << " " << i << " " << j;
                        EXPECT_EQ(std::memcmp(&fresh_bas(i, j), &taken_bas(i, j), sizeof(cplx)), 0) << "my " << my;
                    }
            }
        }
}

}  // namespace
}  // namespace lrt_kernel

namespace lrt_kernel {
namespace {

// The components of one displaced atom side by side, each with its own
// first-order potential (and its own kept matrices), give each component's
// sums of its own call, on every shape of the first test: one and two
// spins, spin-orbit, the moving basis and the rstart state, panel 2 and
// the matrix-element tasks.  Two or three components, in the pass's order
// and in another.  The components keep their matrices' transposes too,
// which the products of the filled side's few columns take where they are
// made: the sums of an own call, which makes none, agree to rounding.
TEST(InterstitialMatrices, ComponentsSideBySideGiveEachComponentsOwnSums) {
    const std::vector<Case> cases{{1, 1, 1, 1, 1, 0}, {1, 1, 2, 1, 1, 1}, {1, 1, 2, 3, 1, -1}, {1, 1, 2, 2, 1, 0},
                                  {2, 1, 1, 1, 1, 0}, {2, 2, 3, 1, 1, 0}, {2, 2, 2, 1, 1, 1}, {1, 1, 1, 1, 2, 0},
                                  {1, 1, 2, 4, 2, 0}, {1, 1, 2, 5, 1, 0}, {2, 1, 2, 4, 1, 0}};
    const std::vector<std::vector<int>> orders{{-1, 0, 1}, {1, -1}, {0, 1, -1}};
    for (const Case& cs : cases)
        for (const std::vector<int>& order : orders) {
            SCOPED_TRACE(testing::Message() << "nspin " << cs.nspin << " norbs " << cs.norbs << " scheme " << cs.scheme
                                            << " task " << cs.task << " panel " << cs.ipan << " components "
                                            << order.size() << " first " << order[0]);
            Fixture f(cs);
            const std::size_t n = order.size();
            std::mt19937 gen(71);
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            std::vector<std::vector<cplx>> potentials(n, f.dpvw);
            for (std::size_t c = 1; c < n; ++c)
                for (cplx& x : potentials[c]) x = cplx(u(gen), u(gen));
            std::vector<InterstitialInputs> inputs(n, f.in);
            std::vector<std::vector<std::vector<cplx>>> kept(n), kept_t(n);
            std::vector<std::vector<cplx>> kept0, products;
            std::vector<PairMatrix> dv(n, PairMatrix(f.nbs)), bas(n, PairMatrix(f.nbs)), alone_dv, alone_bas;
            for (std::size_t c = 0; c < n; ++c)
                for (int j = 1; j <= f.nbs; ++j)
                    for (int i = 1; i <= f.nbs; ++i) dv[c](i, j) = cplx(0.25 * i - c, 2.0 * j);
            alone_dv = dv;
            alone_bas = bas;
            std::vector<InterstitialComponent> together(n);
            for (std::size_t c = 0; c < n; ++c) {
                inputs[c].dpvw = potentials[c];
                inputs[c].kept_kernels = &kept[c];
                inputs[c].kept_transposed_kernels = &kept_t[c];
                inputs[c].kept_ground_kernels = &kept0;
                inputs[c].ground_products = &products;
                together[c] = {order[c], &inputs[c], &dv[c], &bas[c]};
            }
            // Twice: the kept matrices and products made by the first call
            // and taken by the second.
            for (int call = 1; call <= 2; ++call) {
                for (std::size_t c = 0; c < n; ++c) inputs[c].ground_products_known = call == 2;
                std::vector<PairMatrix> d = dv;
                for (std::size_t c = 0; c < n; ++c) together[c].dv = &d[c];
                LRT_DELMAT(f.t, together, f.pw, cs.ipan);
                for (std::size_t c = 0; c < n; ++c) {
                    InterstitialInputs own = f.in;
                    own.dpvw = potentials[c];
                    PairMatrix a = alone_dv[c], ab = alone_bas[c];
                    LRT_DELMAT(f.t, own, f.pw, order[c], cs.ipan, a, ab);
                    double scale = 1e-300, diff = 0.0, scale_b = 1e-300, diff_b = 0.0;
                    for (int j = 1; j <= f.nbs; ++j)
                        for (int i = 1; i <= f.nbs; ++i) {
                            scale = std::max(scale, std::abs(a(i, j)));
                            diff = std::max(diff, std::abs(a(i, j) - d[c](i, j)));
                            scale_b = std::max(scale_b, std::abs(ab(i, j)));
                            diff_b = std::max(diff_b, std::abs(ab(i, j) - bas[c](i, j)));
                        }
                    EXPECT_LE(diff, 1e-12 * scale) << "call " << call << " component " << order[c];
                    EXPECT_LE(diff_b, 1e-12 * std::max(scale_b, scale)) << "call " << call << " component " << order[c];
                }
            }
            // Panel 1 outside the matrix tasks keeps only the pairs with a
            // filled band (two of the three bands here): there the
            // transposes are made, and each is its kernel's transpose.
            const bool restricted = cs.ipan == 1 && cs.task != 4 && cs.task != 5;
            const std::size_t len = uz(f.in.ng + 1);
            for (std::size_t c = 0; c < n; ++c)
                for (std::size_t slot = 0; slot < kept[c].size(); ++slot) {
                    const std::vector<cplx>& m = kept[c][slot];
                    if (m.empty()) continue;
                    ASSERT_LT(slot, kept_t[c].size());
                    const std::vector<cplx>& mt = kept_t[c][slot];
                    EXPECT_EQ(mt.empty(), !restricted) << "component " << order[c] << " slot " << slot;
                    if (mt.empty()) continue;
                    ASSERT_EQ(mt.size(), len * len);
                    for (std::size_t i = 0; i < len; ++i)
                        for (std::size_t j = 0; j < len; ++j)
                            ASSERT_EQ(std::memcmp(&mt[j + len * i], &m[i + len * j], sizeof(cplx)), 0) << i << " " << j;
                }
        }
}

}  // namespace
}  // namespace lrt_kernel
