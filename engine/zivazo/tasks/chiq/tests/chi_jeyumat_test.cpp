// CHI_JEYUMAT: the products V_A chi0 V_B^T of the exchange output, against
// the closed form of s shells (the spin-orbital Coulomb matrix of an s shell
// is F0 times the swap of the spin pair) and against dense products of the
// shell matrices for p and d shells.
#include "chiq/chi_jeyumat.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace chiq {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
int slot(int l, int m, int mp) { return l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l) + 1; }

// Pair indices shell by shell, and one more index that belongs to no
// correlated shell (its row and column must be left alone).
struct Fixture {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    std::map<std::tuple<int, int, int, int>, int> index;
    InvchiiInputs in;
    std::vector<cplx> chi0, wint;
    Fixture(int nspin, std::vector<VertexShell> shells) {
        in.nspin = nspin;
        in.shells = std::move(shells);
        int n = 0;
        for (const auto& s : in.shells)
            for (int s1 = 1; s1 <= nspin; ++s1)
                for (int s2 = 1; s2 <= nspin; ++s2)
                    for (int m = -s.l; m <= s.l; ++m)
                        for (int mp = -s.l; mp <= s.l; ++mp) index[{slot(s.l, m, mp), s.atom, s1, s2}] = ++n;
        in.npair = n + 1;
        in.pairidx = [this](int lm, int atom, int s, int sp) { return index.at({lm, atom, s, sp}); };
        in.gaunt = &gaunt;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int k = 0; k < in.npair * in.npair; ++k) chi0.emplace_back(u(rng), u(rng));
        wint.assign(chi0.size(), cplx(99.0, -99.0));
    }
    int p(int atom, int l, int m, int mp, int s, int sp) const { return index.at({slot(l, m, mp), atom, s, sp}); }
    cplx& w(int r, int c) { return wint[at(r - 1) + at(in.npair) * at(c - 1)]; }
    cplx x(int r, int c) const { return chi0[at(r - 1) + at(in.npair) * at(c - 1)]; }
    void run() { CHI_JEYUMAT(1, in, chi0, wint); }
    void untouched_outside() {
        const int last = in.npair;
        for (int k = 1; k <= in.npair; ++k) {
            EXPECT_EQ(w(k, last), cplx(99.0, -99.0));
            EXPECT_EQ(w(last, k), cplx(99.0, -99.0));
        }
    }
};

TEST(ChiJeyumat, SShellsSwapTheSpinPairsOnBothSides) {
    // Two atoms, F0 = 0.3 and 0.5 Ry, and the same with no interaction on
    // the first atom.
    for (double f1 : {0.3, 0.0}) {
        Fixture t(2, {{1, 0, {f1}}, {2, 0, {0.5}}});
        t.run();
        const double F[3] = {0.0, f1, 0.5};
        for (int A = 1; A <= 2; ++A)
            for (int B = 1; B <= 2; ++B)
                for (int a = 1; a <= 2; ++a)
                    for (int b = 1; b <= 2; ++b)
                        for (int c = 1; c <= 2; ++c)
                            for (int d = 1; d <= 2; ++d) {
                                const cplx want = F[A] * F[B] * t.x(t.p(A, 0, 0, 0, b, a), t.p(B, 0, 0, 0, d, c));
                                EXPECT_NEAR(std::abs(t.w(t.p(A, 0, 0, 0, a, b), t.p(B, 0, 0, 0, c, d)) - want), 0.0, 1e-14);
                            }
        t.untouched_outside();
    }
}

TEST(ChiJeyumat, OneSpinKeepsTheLastSpinPair) {
    // Every pair index carries spin 1; the element written last is the
    // spin pair (2, 2), which for an s shell is F0 chi0.
    Fixture t(1, {{1, 0, {0.4}}, {2, 0, {0.25}}});
    t.run();
    for (int A = 1; A <= 2; ++A)
        for (int B = 1; B <= 2; ++B) {
            const double F = (A == 1 ? 0.4 : 0.25) * (B == 1 ? 0.4 : 0.25);
            const int r = t.p(A, 0, 0, 0, 1, 1), c = t.p(B, 0, 0, 0, 1, 1);
            EXPECT_NEAR(std::abs(t.w(r, c) - F * t.x(r, c)), 0.0, 1e-14);
        }
    t.untouched_outside();
}

TEST(ChiJeyumat, PAndDShellsAreTheDenseProducts) {
    // V_S((m1 a, m2 b), (m3 e, m4 f)) = U(m3, m1, m2, m4) delta(e, b) delta(a, f)
    // with U the shell matrix, UMAT(m1, m2, m3, m4) = <m1 m3|V|m2 m4>.
    Fixture t(2, {{1, 1, {0.5, 0.3}}, {2, 2, {0.4, 0.6, 0.35}}});
    t.run();
    struct Side {
        int atom, l;
        std::vector<double> U;
        std::vector<std::array<int, 4>> keys;  // (m1, m2, a, b)
    };
    std::vector<Side> sides;
    for (const VertexShell& s : t.in.shells) {
        Side side{s.atom, s.l, {}, {}};
        double ua = 0, ja = 0;
        harmonics::HUB_UMATRIX(s.l, s.slater, side.U, ua, ja, t.gaunt);
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                for (int m1 = -s.l; m1 <= s.l; ++m1)
                    for (int m2 = -s.l; m2 <= s.l; ++m2) side.keys.push_back({m1, m2, a, b});
        sides.push_back(std::move(side));
    }
    auto V = [](const Side& s, const std::array<int, 4>& q, const std::array<int, 4>& qp) {
        if (qp[2] != q[3] || q[2] != qp[3]) return 0.0;
        return s.U[harmonics::umat_index(s.l, qp[0], q[0], q[1], qp[1])];
    };
    double largest = 0.0;
    for (const Side& A : sides)
        for (const Side& B : sides) {
            const std::size_t na = A.keys.size(), nb = B.keys.size();
            // Y = V_A chi0_AB, then W = Y V_B^T.
            std::vector<cplx> Y(na * nb, 0.0);
            for (std::size_t i = 0; i < na; ++i)
                for (std::size_t k = 0; k < na; ++k) {
                    const double v = V(A, A.keys[i], A.keys[k]);
                    if (v == 0.0) continue;
                    const auto& K = A.keys[k];
                    for (std::size_t j = 0; j < nb; ++j) {
                        const auto& J = B.keys[j];
                        Y[i + na * j] += v * t.x(t.p(A.atom, A.l, K[0], K[1], K[2], K[3]), t.p(B.atom, B.l, J[0], J[1], J[2], J[3]));
                    }
                }
            for (std::size_t i = 0; i < na; ++i)
                for (std::size_t j = 0; j < nb; ++j) {
                    cplx want = 0.0;
                    for (std::size_t k = 0; k < nb; ++k) want += Y[i + na * k] * V(B, B.keys[j], B.keys[k]);
                    const auto& I = A.keys[i];
                    const auto& J = B.keys[j];
                    const cplx got = t.w(t.p(A.atom, A.l, I[0], I[1], I[2], I[3]), t.p(B.atom, B.l, J[0], J[1], J[2], J[3]));
                    EXPECT_NEAR(std::abs(got - want), 0.0, 1e-12 * (1.0 + std::abs(want)));
                    largest = std::max(largest, std::abs(want));
                }
        }
    EXPECT_GT(largest, 0.1);  // the products are not all trivially zero
    t.untouched_outside();
}

TEST(ChiJeyumat, UnknownModeStops) {
    Fixture t(2, {{1, 0, {0.3}}});
    const auto stop = engine::testing::run_until_stop([&] { CHI_JEYUMAT(2, t.in, t.chi0, t.wint); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("<CHI_JEYUMAT>"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("mode 2"), std::string::npos) << stop.printed;
}

}  // namespace
}  // namespace chiq
