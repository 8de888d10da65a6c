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

// Random but repeatable input for one call: the fixed seed makes every Pair of the same spins
// identical, as long as the order of the draws is kept. The pointers in `in` refer to this
// object's own members, so a copied Pair would still read the original's tables.
struct Pair {
    responsesums::SphereShape s;
    BandMatrixInput in;
    responsesums::CoefficientTable h1, h2, t1, t2;
    std::unique_ptr<potpar::OneCentreRecords> nmt;
    SiteTerms d1;
    std::mt19937 rng{37};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    explicit Pair(int nspin = 1, int norbs = 1) {
        // Six states per spin must equal nbas + nbh = 5 + 1 set below, because the matrices have
        // nspin * (nbas + nbh) rows.
        const int nch = nspin, nst = 6 * nspin;  // the channels are the spins
        s.natom = 2;
        s.nspin = nspin;
        s.norbs = norbs;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        // The two atoms differ on purpose in size: lmax 1 and 0 give 4 and 1 head harmonics, lmax
        // 2 and 1 give 9 and 4 tail harmonics. The nb and nt of the layout below must follow these
        // numbers, and the tables are sized for the larger atom.
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        for (auto* c : {&h1, &h2}) {
            c->resize(4, 2, 2, nch, nst);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        for (auto* c : {&t1, &t2}) {
            c->resize(9, 2, 2, nch, nst);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        potpar::OneCentreLayout layout;
        layout.norbs = norbs;
        layout.nspin = nspin;
        layout.nkap = 2;
        layout.nb = {4, 1};
        layout.nt = {9, 4};
        nmt = std::make_unique<potpar::OneCentreRecords>(engine::testing::unique_temp_path("phn_nmt").string(), layout);
        for (int ib = 0; ib < norbs; ++ib)
            for (int is = 0; is < nspin; ++is)
                for (int a = 0; a < 2; ++a)
                    for (int k1 = 0; k1 < 2; ++k1)
                        for (int k2 = 0; k2 < 2; ++k2) {
                            // Each (k1, k2) block is drawn independently, with no symmetry between
                            // (k1, k2) and (k2, k1), so code that mixes up the two orders gives
                            // different matrices.
                            potpar::OneCentreBlocks b;
                            b.resize(layout.nb[static_cast<std::size_t>(a)], layout.nt[static_cast<std::size_t>(a)]);
                            for (auto* v : {&b.hh, &b.jh, &b.hj, &b.jj})
                                for (auto& x : *v) x = {uni(), uni()};
                            nmt->put(ib, is, a, k1, k2, b);
                        }
        d1.resize(4, 9, 2, 2, nch, nst);
        for (auto* v : {&d1.t1, &d1.t2, &d1.t3})
            for (auto& x : *v) x = {uni(), uni()};
        in.shape = &s;
        // Bands 3 to 4 out of 6 leave bands below and above the window, so both of its edges are
        // exercised.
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
            // The value changes when k and kp are swapped: for l = 0, (1, 2) gives 5 and (2, 1)
            // gives 4. The three entries also differ from one another, so a wrong entry shows up
            // as well.
            const double x = k + 2 * kp + 4 * l;
            return std::array<cplx, 3>{cplx(x, 1), cplx(x, -1), cplx(-x, 0.5)};
        };
    }
    // Keeps only component mu of one site-term array.
    void only(std::vector<cplx>& v, int nl, int mu) {
        // Covers spin 1 and six states, which is the whole array only for a Pair with one spin.
        for (int n = 1; n <= 6; ++n)
            for (int k = 1; k <= 2; ++k)
                for (int t = 1; t <= 2; ++t)
                    for (int L = 1; L <= nl; ++L)
                        for (int m = -1; m <= 1; ++m)
                            if (m != mu) v[d1.index(nl, L, t, k, 1, n, m)] = 0.0;
    }
};

// The matrices written out as plain sums over the states' projections and
// the site terms, one band pair at a time.
void plain_band_matrices(int ipol, Pair& p, responsesums::PairMatrix& A, responsesums::PairMatrix& B) {
    // Serves as the reference for PHN_D1BAND: it rebuilds every projection inside the innermost
    // loops, which is slow but leaves no shared intermediate that could hide an error. Both
    // matrices are resized here and then only added to, since several spin slots can reach the
    // same element.
    const BandMatrixInput& in = p.in;
    const responsesums::SphereShape& s = p.s;
    const int nst = s.nspin * (in.nbas + in.nbh);
    A.resize(nst);
    B.resize(nst);
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    const double S = (ipol % 2 == 0) ? 1.0 : -1.0;
    // These are the cases in which `full` below can be true; elsewhere pj1 and pj2 would never be
    // used.
    const bool projections = in.ipan == 1 || in.mode == 4 || in.mode == 5;
    for (const auto& slot : responsesums::spin_slots(s.nspin, s.norbs)) {
        const int s1 = slot.s1, s2 = slot.s2;
        auto blocks = [&](int t, int k, int kp) {
            potpar::OneCentreBlocks b;
            // The record store counts from 0, while the slots and loops here count from 1.
            p.nmt->get(slot.isb - 1, slot.is - 1, t - 1, k - 1, kp - 1, b);
            return b;
        };
        // Without spin-orbit a state has one spin, so the slot fixes it. With norbs = 2 each state
        // has both components and both state labels run.
        const std::vector<int> own = s.norbs == 1 ? std::vector<int>{s2} : std::vector<int>{1, 2};
        const std::vector<int> other = s.norbs == 1 ? std::vector<int>{s1} : std::vector<int>{1, 2};
        for (int sp : own)
            for (int b1 = first; b1 <= last; ++b1)
                for (int spp : other)
                    for (int b2 = first; b2 <= last; ++b2) {
                        // States interleave the spins: band 3 with nspin = 2 gives states 5 and 6.
                        const int i = (b1 - 1) * s.nspin + sp, j = (b2 - 1) * s.nspin + spp;
                        // On the first panel a pair is left out when both bands lie below the
                        // window or both above it. With the window 3 to 4, (1, 5) counts, while
                        // (1, 2) and (5, 6) do not.
                        const bool full = in.mode == 4 || in.mode == 5 ||
                                          (in.ipan == 1 && ((b1 <= in.nblast1 && b2 >= in.nbfirst1) ||
                                                            (b1 >= in.nbfirst1 && b2 <= in.nblast1)));
                        for (int k = 1; k <= s.nkap; ++k)
                            for (int t = 1; t <= s.natom; ++t) {
                                const int nl = s.nlt(t);
                                const cplx eps = in.ekap[static_cast<std::size_t>(k - 1)];
                                for (int L = 1; L <= nl; ++L) {
                                    const int l = responsesums::harmonic_l(L);
                                    cplx pj2, pj1, oc2, oc1;
                                    for (int kp = 1; kp <= s.nkap; ++kp) {
                                        // The second side reads the block at (k, kp), the first
                                        // side the one at (kp, k) with the harmonics exchanged as
                                        // well.
                                        const potpar::OneCentreBlocks bk = blocks(t, k, kp), bkp = blocks(t, kp, k);
                                        for (int L2 = 1; L2 <= nl; ++L2) {
                                            const bool h = s.head(responsesums::harmonic_l(L2), t, kp);
                                            if (projections) {
                                                pj2 += bk.jj[static_cast<std::size_t>((L - 1) + bk.nt * (L2 - 1))] * (*in.tail2)(L2, t, kp, s2, i);
                                                pj1 += bkp.jj[static_cast<std::size_t>((L2 - 1) + bkp.nt * (L - 1))] * std::conj((*in.tail1)(L2, t, kp, s1, i));
                                                if (h) {
                                                    pj2 -= bk.jh[static_cast<std::size_t>((L - 1) + bk.nt * (L2 - 1))] * (*in.head2)(L2, t, kp, s2, i);
                                                    // Here the head index runs fastest, so the stride is
                                                    // nb and not nt: on atom 1, L2 = 3 and L = 2 read
                                                    // entry 2 + 4 * 1 = 6. The head test above skips
                                                    // harmonics that have no head, as the tails run
                                                    // further than the heads.
                                                    pj1 -= bkp.hj[static_cast<std::size_t>((L2 - 1) + bkp.nb * (L - 1))] * std::conj((*in.head1)(L2, t, kp, s1, i));
                                                }
                                            }
                                        }
                                        // Overlaps are diagonal in spin, so a slot joining
                                        // different spins adds nothing to oc1 and oc2.
                                        if (s1 == s2) {
                                            const auto o = in.overlaps(k, kp, l, s.sort(t), s2), orv = in.overlaps(kp, k, l, s.sort(t), s2);
                                            oc2 += o[0] * (*in.tail2)(L, t, kp, s2, i);
                                            oc1 += orv[0] * std::conj((*in.tail1)(L, t, kp, s1, i));
                                            if (s.head(l, t, kp)) {
                                                oc2 -= o[1] * (*in.head2)(L, t, kp, s2, i);
                                                oc1 -= orv[2] * std::conj((*in.head1)(L, t, kp, s1, i));
                                            }
                                        }
                                    }
                                    const cplx a2 = p.d1.t2[p.d1.index(p.d1.nlt, L, t, k, s1, j, -ipol)];
                                    const cplx a3 = p.d1.t3[p.d1.index(p.d1.nlt, L, t, k, s2, j, ipol)];
                                    // The head correction needs a real tail energy, an existing
                                    // head and equal spins. If one fails, a1 and h stay zero and
                                    // t1 is not read at all.
                                    const bool R = eps.imag() == 0.0 && s.head(l, t, k) && s1 == s2;
                                    const cplx a1 = R ? p.d1.t1[p.d1.index(p.d1.nlb, L, t, k, s1, j, -ipol)] : cplx();
                                    const cplx h = R ? (*in.head2)(L, t, k, s2, i) : cplx();
                                    if (full) {
                                        // The correction enters A with the factor eps and B
                                        // without it. The two sides fill mirrored elements, (j, i)
                                        // from the conjugated t2 and (i, j) from t3.
                                        A(j, i) += S * pj2 * std::conj(a2) - S * h * std::conj(a1) * eps;
                                        A(i, j) += a3 * pj1;
                                    }
                                    B(j, i) += S * oc2 * std::conj(a2) - S * h * std::conj(a1);
                                    B(i, j) += a3 * oc1;
                                }
                            }
                    }
    }
}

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
        // Mode 4 lets every band pair into the first matrix, so a zero there can come only from
        // the component that was read.
        p.in.mode = 4;
        std::fill(p.d1.t1.begin(), p.d1.t1.end(), cplx());
        (which == 2 ? p.d1.t3 : p.d1.t2).assign(p.d1.t2.size(), cplx());
        p.only(which == 2 ? p.d1.t2 : p.d1.t3, 9, which == 2 ? -1 : 1);
        for (int ipol : {-1, 0, 1}) {
            responsesums::PairMatrix a, b;
            PHN_D1BAND(ipol, p.in, *p.nmt, p.d1, a, b);
            // At ipol = 1 the second term is read at -1 and the third at +1, just the components
            // kept. At 0 and -1 the reads fall on cleared entries, so the matrices must vanish
            // exactly.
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
    // ipan = 2 shuts the first matrix off completely, so it is compared with exact zero.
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
    // Exact equality is right here: the two runs differ only in t1, which complex energies keep
    // out of the arithmetic. The real energies below show that t1 does matter otherwise.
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
            // With one spin, states and bands have the same numbers. b still held the later
            // panel's result before this call, so the zeros outside the window also show that the
            // call clears old values.
            const bool in = r >= 3 && r <= 4 && c >= 3 && c <= 4;
            EXPECT_EQ(b(r, c) != cplx(), in) << r << " " << c;
        }
    // Rstart: the matrices keep what they held.
    p.in.mode = 2;
    // a and b hold the epimat result at this point, so a call that cleared or refilled them would
    // be noticed.
    auto keep_a = a, keep_b = b;
    PHN_D1BAND(0, p.in, *p.nmt, p.d1, a, b);
    EXPECT_EQ(a.v, keep_a.v);
    EXPECT_EQ(b.v, keep_b.v);
}

TEST(BandMatrices, EqualThePlainSumsOverBandPairs) {
    // The matrices from the projections made once for a pair, for every
    // component, against the sums written out pair by pair: fstart's window
    // on the first panel and a later panel, dynmat, epimat's band range,
    // complex tail energies, an s head missing at one tail energy (its p
    // heads kept), and two spins with and without spin-orbit.
    const struct {
        const char* name;
        int mode, ipan, nspin, norbs;
        bool complex_tails, gap = false;
    } cases[] = {
        {"fstart, first panel", 1, 1, 1, 1, false}, {"fstart, later panel", 1, 2, 1, 1, false},
        {"dynmat", 4, 1, 1, 1, false},              {"epimat", 5, 1, 1, 1, false},
        {"complex tail energies", 4, 1, 1, 1, true}, {"two spins", 1, 1, 2, 1, false},
        {"spin-orbit", 4, 1, 2, 2, false},          {"s head missing", 1, 1, 1, 1, false, true},
    };
    for (const auto& c : cases) {
        Pair p(c.nspin, c.norbs);
        p.in.mode = c.mode;
        p.in.ipan = c.ipan;
        // Only the first tail energy is complex, so one run covers both the dropped and the kept
        // head correction.
        if (c.complex_tails) p.in.ekap = {cplx(-0.2, 0.1), cplx(-0.5, 0.0)};
        // This must follow the constructor, which switches all heads on, and precede
        // band_projections, which reads the shape.
        if (c.gap) p.s.basis[static_cast<std::size_t>((2 - 1) * p.s.natom * (p.s.lbmax + 1))] = 0;  // l 0, atom 1, kappa 2
        // The projections do not depend on ipol, so one set serves all three components. They have
        // to be made after the last change to p.in and p.s.
        const BandProjections pr = band_projections(p.in, *p.nmt);
        for (int ipol : {-1, 0, 1}) {
            responsesums::PairMatrix a, b, ra, rb;
            PHN_D1BAND(ipol, p.in, pr, p.d1, a, b);
            plain_band_matrices(ipol, p, ra, rb);
            // One scale serves both matrices because on a later panel the first is zero throughout
            // and would give a zero tolerance. The assertion after it rules out a comparison of
            // nothing but zeros.
            const double scale = std::max(largest(ra), largest(rb));
            ASSERT_GT(scale, 0.0) << c.name;
            ASSERT_EQ(a.n, ra.n) << c.name;
            for (std::size_t x = 0; x < a.v.size(); ++x) {
                EXPECT_LE(std::abs(a.v[x] - ra.v[x]), 1e-12 * scale) << c.name << " ipol " << ipol << " entry " << x;
                EXPECT_LE(std::abs(b.v[x] - rb.v[x]), 1e-12 * scale) << c.name << " ipol " << ipol << " entry " << x;
            }
        }
    }
}

}  // namespace
}  // namespace phonons
