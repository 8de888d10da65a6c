#include "flex/chi_ftbvec.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace flex {
namespace {

using cplx = std::complex<double>;

// One atom with an s and a p shell in a four-orbital tight-binding basis
// whose rows are stored in the order p_0, s, p_1, p_-1 (orbidx), two bands,
// three k-points.  Element 1 is the identity; element 2 turns by alpha
// about z: D^l(m, m') = delta e^{-i m alpha}, U = diag(e^{-i alpha/2},
// e^{i alpha/2}), and carries the atom by the lattice vector R.
constexpr double kAlpha = std::numbers::pi / 2;
const std::array<double, 3> kR{1.0, 0.0, 0.0};

struct Basis {
    int nspin, norbs;
    susceptibility::ChiArrays arrays;
    susceptibility::CoefficientGroup group;
    FtbvecInput in;
    bool p_correlated = true;

    // Item of record k: band b, spin s, component c, row o.
    static cplx item(int k, int b, int s, int c, int o) { return {k + 0.1 * b + 0.01 * o, s + 0.1 * c}; }

    Basis(int nspin_, int norbs_) : nspin(nspin_), norbs(norbs_) {
        susceptibility::ChiDims d;
        d.nspin = nspin;
        d.norbs = norbs;
        d.lmxb = 1;
        d.nbas = 2;
        d.nbw = 2;
        arrays.CHI_ALLOCATE('A', d, {}, nullptr);
        group.natom = 1;
        group.rotidx = {1, 2};
        group.atmap = {1, 1};
        group.rdc = {{0, 0, 0}, kR};
        const cplx u = std::polar(1.0, -kAlpha / 2);
        group.spinrot = {{1.0, 0.0, 0.0, 1.0}, {u, 0.0, 0.0, std::conj(u)}};
        group.nlbk = 10;  // l = 0, 1
        group.rotl.assign(20, 0.0);
        group.rotl[0] = group.rotl[10] = 1.0;
        for (int m = -1; m <= 1; ++m) {
            const int e = 1 + (m + 1) + 3 * (m + 1) + 1;  // slot of (m, m) in the l = 1 block
            group.rotl[std::size_t(e - 1)] = 1.0;
            group.rotl[std::size_t(e - 1 + 10)] = std::polar(1.0, -m * kAlpha);
        }
        auto& c = in.carry;
        c.atom_sort = {1};
        c.lmaxb = c.lmaxt = {1};
        c.nlmh = 4;
        c.nlmj = 0;
        c.nbrec = 2;
        c.in_basis = [](int, int, int) { return true; };
        c.carried = [this](int l, int) { return l == 0 || p_correlated; };
        c.kpt = {{0, 0, 0}, {0.25, 0, 0}, {0.25, 0.25, 0}};
        c.group = &group;
        c.kq_kpt = {2, 3, 1, 3, 1, 2};  // (k, element): partner point
        c.kq_op = {1, 2, 1, 2, 2, 1};
        in.norbtb = 4;
        in.orbidx = {2, 4, 1, 3};  // lm = 1 (s), 2 (p_-1), 3 (p_0), 4 (p_1)
        in.read = [this](int k, std::vector<cplx>& v) {
            v.clear();
            for (int b = 1; b <= 2; ++b)
                for (int s = 1; s <= nspin; ++s)
                    for (int c = 1; c <= (norbs == 2 ? 2 : 1); ++c)
                        for (int o = 1; o <= 4; ++o) v.push_back(item(k, b, s, norbs == 2 ? c : s, o));
        };
    }
    cplx v1(int lm, int sg, int col) const { return arrays.vecb1[arrays.vecb_at(lm, 1, 1, sg, col)]; }
    cplx v2(int lm, int sg, int col) const { return arrays.vecb2[arrays.vecb_at(lm, 1, 1, sg, col)]; }
    // What element g makes of the stored coefficient of orbital lm (l, m)
    // of record k, band b, spin s, component sg.
    cplx expected(int k, int g, int lm, int b, int s, int sg) const {
        const int row = in.orbidx[std::size_t(lm - 1)];
        const int m = lm == 1 ? 0 : lm - 3;
        cplx f = item(k, b, s, sg, row);
        if (g == 2) {
            const auto& kv = in.carry.kpt[std::size_t(k - 1)];
            f *= std::polar(1.0, -m * kAlpha) * std::polar(1.0, 2 * std::numbers::pi * (kR[0] * kv[0] + kR[1] * kv[1] + kR[2] * kv[2])) *
                 (sg == 1 ? group.spinrot[1][0] : group.spinrot[1][3]);
        }
        return f;
    }
};

// Every spin layout: the identity gives the stored coefficient of row
// orbidx(lm) of each compared spin component; the turn about z multiplies
// it by e^{-i m alpha}, the Bloch phase of R and the spin phase.  Without
// spin-orbit coupling a column of spin s has only its component s.
TEST(ChiFtbvec, SpreadsAndTurnsTheStoredEigenvectors) {
    struct Case {
        int nspin, norbs, element;
    };
    for (const Case c : {Case{1, 1, 1}, Case{2, 1, 1}, Case{2, 2, 1}, Case{1, 1, 2}, Case{2, 1, 2}, Case{2, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << " element " << c.element);
        Basis B(c.nspin, c.norbs);
        CHI_FTBVEC(2, c.element, 1, 3, B.in, B.arrays);
        for (int b = 1; b <= 2; ++b)
            for (int s = 1; s <= c.nspin; ++s)
                for (int sg = 1; sg <= c.nspin; ++sg)
                    for (int lm = 1; lm <= 4; ++lm) {
                        const int col = c.nspin * (b - 1) + s;
                        const cplx want = c.norbs == 2 || sg == s ? B.expected(2, c.element, lm, b, s, sg) : cplx{};
                        EXPECT_NEAR(std::abs(B.v1(lm, sg, col) - want), 0.0, 1e-14) << "lm " << lm << " col " << col << " sg " << sg;
                    }
    }
}

// The partner: from the q set-up (record and element of (k, element c)),
// or the record KPNTQ with the identity; a set that is not built is
// cleared, and a shell outside the correlated set is zero.
TEST(ChiFtbvec, PartnersClearedSetsAndShells) {
    Basis B(1, 1);
    B.arrays.vecb1.assign(B.arrays.vecb1.size(), cplx{9.0});
    CHI_FTBVEC(1, 2, 0, 1, B.in, B.arrays);  // (k 1, element 2): point 3 by element 2
    for (int lm = 1; lm <= 4; ++lm)
        for (int b = 1; b <= 2; ++b) {
            EXPECT_EQ(B.v1(lm, 1, b), cplx{}) << lm;
            EXPECT_NEAR(std::abs(B.v2(lm, 1, b) - B.expected(3, 2, lm, b, 1, 1)), 0.0, 1e-14) << lm;
        }
    B.in.carry.kpntq = 2;
    B.p_correlated = false;
    CHI_FTBVEC(3, 1, 1, 2, B.in, B.arrays);
    for (int b = 1; b <= 2; ++b) {
        EXPECT_EQ(B.v1(1, 1, b), B.expected(3, 1, 1, b, 1, 1));
        EXPECT_EQ(B.v2(1, 1, b), B.expected(2, 1, 1, b, 1, 1));
        for (int lm = 2; lm <= 4; ++lm) EXPECT_EQ(B.v1(lm, 1, b), cplx{}) << lm;
    }
    CHI_FTBVEC(3, 1, 1, 0, B.in, B.arrays);
    for (int lm = 1; lm <= 4; ++lm) EXPECT_EQ(B.v2(lm, 1, 1), cplx{}) << lm;
}

TEST(ChiFtbvec, Refusals) {
    Basis B(1, 1);
    EXPECT_EQ(engine::testing::run_until_stop([&] { CHI_FTBVEC(1, 1, 1, 2, B.in, B.arrays); }).message,
              "<CHI_FTBVEC>:: KPNTQ=0");
    B.in.read = [](int, std::vector<cplx>& v) { v.assign(3, cplx{}); };
    const auto r = engine::testing::run_until_stop([&] { CHI_FTBVEC(1, 1, 1, 0, B.in, B.arrays); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("holds 3 items, not 8"), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace flex
