// The first-order band-pair matrices of a displacement: which site-term
// component each side reads (-IPOL for the first two, +IPOL for the third),
// the later panels' overlap side alone, the complex tail energies that drop
// the head corrections, the epimat band range and the rstart mode.

#include "phonons/band_matrices.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace phonons {
namespace {

struct Pair {
    responsesums::SphereShape s;
    BandMatrixInput in;
    responsesums::CoefficientTable h1, h2, t1, t2;
    std::unique_ptr<potpar::OneCentreRecords> nmt;
    SiteTerms d1;
    std::mt19937 rng{37};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    Pair() {
        s.natom = 2;
        s.nspin = 1;
        s.norbs = 1;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        for (auto* c : {&h1, &h2}) {
            c->resize(4, 2, 2, 1, 6);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        for (auto* c : {&t1, &t2}) {
            c->resize(9, 2, 2, 1, 6);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        potpar::OneCentreLayout layout;
        layout.nkap = 2;
        layout.nb = {4, 1};
        layout.nt = {9, 4};
        nmt = std::make_unique<potpar::OneCentreRecords>(engine::testing::unique_temp_path("phn_nmt").string(), layout);
        for (int a = 0; a < 2; ++a)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    potpar::OneCentreBlocks b;
                    b.resize(layout.nb[static_cast<std::size_t>(a)], layout.nt[static_cast<std::size_t>(a)]);
                    for (auto* v : {&b.hh, &b.jh, &b.hj, &b.jj})
                        for (auto& x : *v) x = {uni(), uni()};
                    nmt->put(0, 0, a, k1, k2, b);
                }
        d1.resize(4, 9, 2, 2, 1, 6);
        for (auto* v : {&d1.t1, &d1.t2, &d1.t3})
            for (auto& x : *v) x = {uni(), uni()};
        in.shape = &s;
        in.nbfirst = in.nbfirst1 = 3;
        in.nblast = in.nblast1 = 4;
        in.nbas = 5;
        in.nbh = 1;
        in.ekap = {cplx(-0.2, 0.0), cplx(-0.5, 0.0)};
        in.head1 = &h1;
        in.head2 = &h2;
        in.tail1 = &t1;
        in.tail2 = &t2;
        in.overlaps = [](int k, int kp, int l, int, int) {
            const double x = k + 2 * kp + 4 * l;
            return std::array<cplx, 3>{cplx(x, 1), cplx(x, -1), cplx(-x, 0.5)};
        };
    }
    // Keeps only component mu of one site-term array.
    void only(std::vector<cplx>& v, int nl, int mu) {
        for (int n = 1; n <= 6; ++n)
            for (int k = 1; k <= 2; ++k)
                for (int t = 1; t <= 2; ++t)
                    for (int L = 1; L <= nl; ++L)
                        for (int m = -1; m <= 1; ++m)
                            if (m != mu) v[d1.index(nl, L, t, k, 1, n, m)] = 0.0;
    }
};

double largest(const responsesums::PairMatrix& m) {
    double x = 0.0;
    for (cplx v : m.v) x = std::max(x, std::abs(v));
    return x;
}

TEST(BandMatrices, EachSideReadsItsOwnComponent) {
    // The third term alone, at +1: it reaches the matrices for IPOL = +1
    // only; the second term alone, at -1: also for IPOL = +1 only.
    for (int which : {2, 3}) {
        Pair p;
        p.in.mode = 4;
        std::fill(p.d1.t1.begin(), p.d1.t1.end(), cplx());
        (which == 2 ? p.d1.t3 : p.d1.t2).assign(p.d1.t2.size(), cplx());
        p.only(which == 2 ? p.d1.t2 : p.d1.t3, 9, which == 2 ? -1 : 1);
        for (int ipol : {-1, 0, 1}) {
            responsesums::PairMatrix a, b;
            PHN_D1BAND(ipol, p.in, *p.nmt, p.d1, a, b);
            EXPECT_EQ(largest(a) > 0.0, ipol == 1) << which << " " << ipol;
            EXPECT_EQ(largest(b) > 0.0, ipol == 1) << which << " " << ipol;
        }
    }
}

TEST(BandMatrices, PanelsModesAndTailEnergies) {
    Pair p;
    responsesums::PairMatrix a, b;
    // Later panel outside dynmat and epimat: the overlap side alone.
    p.in.ipan = 2;
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a, b);
    EXPECT_EQ(largest(a), 0.0);
    EXPECT_GT(largest(b), 0.0);
    // A complex tail energy drops the head correction: with it, the site
    // term of the heads no longer matters.
    p.in.ipan = 1;
    p.in.ekap = {cplx(-0.2, 0.1), cplx(-0.5, 0.1)};
    responsesums::PairMatrix a1, b1, a0, b0;
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a1, b1);
    auto zero_heads = p.d1;
    std::fill(zero_heads.t1.begin(), zero_heads.t1.end(), cplx());
    PHN_D1BAND(0, p.in, *p.nmt, zero_heads, a0, b0);
    EXPECT_EQ(a1.v, a0.v);
    EXPECT_EQ(b1.v, b0.v);
    p.in.ekap = {cplx(-0.2, 0.0), cplx(-0.5, 0.0)};
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a1, b1);
    PHN_D1BAND(0, p.in, *p.nmt, zero_heads, a0, b0);
    EXPECT_NE(b1.v, b0.v);
    // Epimat: only the window bands 3..4 on both sides.
    p.in.mode = 5;
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a, b);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) {
            const bool in = r >= 3 && r <= 4 && c >= 3 && c <= 4;
            EXPECT_EQ(b(r, c) != cplx(), in) << r << " " << c;
        }
    // Rstart: the matrices keep what they held.
    p.in.mode = 2;
    auto keep_a = a, keep_b = b;
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a, b);
    EXPECT_EQ(a.v, keep_a.v);
    EXPECT_EQ(b.v, keep_b.v);
}

}  // namespace
}  // namespace phonons
