// The states of a link's two ends: stored states copied, time reversal
// (twice gives minus the state), Kramers pairs, the LMTO record layout, and
// the overlap matrix of the window.

#include "topology/lmto_links.h"
#include "topology/tb_links.h"

#include <gtest/gtest.h>

#include <random>

namespace topology {
namespace {

// Two atoms with s and p orbitals (NTBORB 4 + ... ), two spins with
// spin-orbit coupling: records of random numbers.
struct SpinfulModel {
    TopologyTask t;
    TbLinkModel m;
    std::vector<std::vector<cplx>> records;
    SpinfulModel() {
        t.nspin = 2;
        t.norbs = 2;
        t.natom = 2;
        t.nbst = 5;
        t.nlm1 = 4;
        t.itbot = 2;
        t.ittop = 4;
        t.ntwin = 3;
        m.ntborb = 5;  // s and p on atom 1, s on atom 2
        m.lmax = {1, 0};
        m.tborb = [](int lm, int atom) { return atom == 1 ? lm : (lm == 1 ? 5 : 0); };
        m.tblflag = [](int l, int atom) { return atom == 1 || l == 0; };
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int k = 0; k < 3; ++k) {
            records.emplace_back(static_cast<std::size_t>(t.nbst * 2 * 2 * m.ntborb));
            for (cplx& c : records.back()) c = {u(gen), u(gen)};
        }
        m.read_record = [this](int k, std::span<cplx> r) {
            const auto& src = records[static_cast<std::size_t>(k - 1)];
            std::copy(src.begin(), src.end(), r.begin());
        };
        t.coef1.reset(4, 2, 1, 2, 10);
        t.coef2.reset(4, 2, 1, 2, 10);
        t.ovlk.assign(100, 0.0);
    }
    // The stored coefficient of orbital o, component p, state (b, s).
    cplx stored(int k, int b, int s, int p, int o) const {
        return records[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(((((b - 1) * 2 + (s - 1)) * 2 + (p - 1)) * 5) + (o - 1))];
    }
};

TEST(LinkStates, StoredTimeReversedAndKramersStates) {
    SpinfulModel f;
    TopologyTask& t = f.t;
    TOP_GETKFTB(t, f.m, 2, 0, -3, 0);
    // k > 0: the stored coefficients in their own slots.
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(t.coef1(3, 1, 1, p, 2 * (3 - 1) + 1), f.stored(2, 3, 1, p, 3));
        EXPECT_EQ(t.coef1(1, 2, 1, p, 2 * (4 - 1) + 2), f.stored(2, 4, 2, p, 5));
    }
    // k < 0: the state of spin 1 lands in the spin-2 slot, c conj of the
    // other component at -m, the second with the opposite sign.
    const int n2 = 2 * (2 - 1) + 2;
    // lm 2 is (1, -1), lm 4 is (1, +1); c = (-1)^m.
    EXPECT_EQ(t.coef2(2, 1, 1, 1, n2), -std::conj(f.stored(3, 2, 1, 2, 4)));
    EXPECT_EQ(t.coef2(2, 1, 1, 2, n2), std::conj(f.stored(3, 2, 1, 1, 4)));
    // Twice reversed: minus the state.
    SpinfulModel g;
    g.records[0] = f.records[2];
    TOP_GETKFTB(g.t, g.m, -1, 0, 1, 0);
    g.records[1].assign(g.records[1].size(), 0.0);
    for (int b = 1; b <= 5; ++b)
        for (int s = 1; s <= 2; ++s)
            for (int p = 1; p <= 2; ++p)
                for (int o = 1; o <= 5; ++o) {
                    const int lm = o <= 4 ? o : 1, atom = o <= 4 ? 1 : 2;
                    const int n = 2 * (b - 1) + s;
                    if (b >= 2 && b <= 4)
                        g.records[1][static_cast<std::size_t>(((((b - 1) * 2 + (s - 1)) * 2 + (p - 1)) * 5) + (o - 1))] =
                            g.t.coef1(lm, atom, 1, p, n);
                }
    TopologyTask& h = g.t;
    TOP_GETKFTB(h, g.m, -2, 0, 1, 0);
    for (int b = 2; b <= 4; ++b)
        for (int s = 1; s <= 2; ++s)
            for (int p = 1; p <= 2; ++p)
                EXPECT_LT(std::abs(h.coef1(3, 1, 1, p, 2 * (b - 1) + s) + f.stored(3, b, s, p, 3)), 1e-15);
    // Kramers pairs: the last slot of a band is the reversed first one.
    TOP_GETKFTB(t, f.m, 2, 1, 2, 0);
    for (int b = 2; b <= 4; ++b) {
        EXPECT_EQ(t.coef1(3, 1, 1, 1, 2 * b), std::conj(f.stored(2, b, 1, 2, 3)));  // lm 3 is (1, 0): c = 1
        EXPECT_EQ(t.coef1(3, 1, 1, 2, 2 * b), -std::conj(f.stored(2, b, 1, 1, 3)));
    }
}

TEST(LinkStates, OverlapOfTheWindowStates) {
    SpinfulModel f;
    TopologyTask& t = f.t;
    TOP_GETKFTB(t, f.m, 1, 0, 2, 0);
    // The unit overlap: OVLK(r, c) = <state r at k2 | state c at k1>.
    f.m.orbital_overlap = [](const Vec3&) {
        std::vector<cplx> o(100, 0.0);
        for (int i = 0; i < 10; ++i) o[static_cast<std::size_t>(i * 11)] = 1.0;
        return o;
    };
    TOP_FTBHAM(t, f.m, Vec3{});
    auto direct = [&](int r, int c) {
        cplx s{};
        for (int p = 1; p <= 2; ++p)
            for (int o = 1; o <= 5; ++o) s += std::conj(f.stored(2, (r + 1) / 2, (r - 1) % 2 + 1, p, o)) * f.stored(1, (c + 1) / 2, (c - 1) % 2 + 1, p, o);
        return s;
    };
    for (int r = 3; r <= 8; ++r)
        for (int c = 3; c <= 8; ++c) EXPECT_LT(std::abs(t.ovl(r, c) - direct(r, c)), 1e-13) << r << ' ' << c;
    // Outside the window nothing is filled.
    EXPECT_EQ(t.ovl(1, 3), cplx(0.0));
    EXPECT_EQ(t.ovl(9, 9), cplx(0.0));
}

TEST(LinkStates, LmtoRecordsOfOneSpin) {
    TopologyTask t;
    t.nspin = 1;
    t.norbs = 1;
    t.natom = 1;
    t.nbst = 2;
    t.nkap = 1;
    t.itbot = 1;
    t.ittop = 2;
    t.nlm1 = 4;
    t.coef1.reset(4, 1, 1, 1, 2);
    t.coef2.reset(4, 1, 1, 1, 2);
    LmtoLinkModel m;
    m.lmax1 = {1};
    m.lmax2 = {0};  // the third block over (0 + 2)^2 = 4 harmonics
    m.linbasis = [](int l, int, int) { return l == 1; };
    // Record values numbered by their place: block, band, harmonic.
    m.read_record = [](int k, std::span<cplx> r) {
        ASSERT_EQ(r.size(), 3u * 2u * 4u);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = cplx(static_cast<double>(i), static_cast<double>(k));
    };
    LmtoLinkCoefficients x;
    TOP_GETKPT(t, m, x, 1, 0, -2, 0);
    // Point 1 stored: COEF1 takes the basis harmonics (l = 1) of block 1,
    // COEF1X every harmonic of block 3.
    EXPECT_EQ(t.coef1(1, 1, 1, 1, 1), cplx(0.0));   // s is not in the basis
    EXPECT_EQ(t.coef1(3, 1, 1, 1, 2), cplx(6.0, 1.0));
    EXPECT_EQ(x.coef1x(2, 1, 1, 1, 1), cplx(17.0, 1.0));
    // Point -2 with one spin: -c conj at -m, c = (-1)^(l+m).
    EXPECT_EQ(t.coef2(2, 1, 1, 1, 1), -cplx(3.0, -2.0));  // (1,-1) from (1,+1): c = 1
    EXPECT_EQ(x.coef2x(1, 1, 1, 1, 2), -cplx(20.0, -2.0));
}

}  // namespace
}  // namespace topology
