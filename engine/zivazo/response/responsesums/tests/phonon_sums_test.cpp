// The dynamical-matrix and electron-phonon band sums of one k-point against
// the sums written out directly from the weight record, the frequency kinds, the selection
// of perturbations (a pair with an unselected side adds nothing, whatever
// its band matrices hold) and the stop on a non-finite sum.

#include "responsesums/phonon_sums.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <array>
#include <random>

namespace responsesums {
namespace {

// Checks LRT_EPIBND and DYNBND against reference sums written as plain nested loops over spins and
// bands. Each fixture fills energies, first-order matrices and a weight record from a fixed seed,
// and its want() reads the arrays that the tested routine is given, so a test that changes an
// input changes both sides together. The comparison tests go through both atoms and all three
// components, keep the largest deviation and the largest reference value, and judge the first
// relative to the second. Other tests look for exact zeros, calls that return without summing, and
// stops caught by run_until_stop.
struct Fixture {
    Displacements d;
    int nbemp = 2, nbfil = 3, nbands = 4;
    lrt_chi::WeightRecordLayout layout{1, 1};
    std::vector<double> rec, ek;
    FirstOrderMatrices x;
    std::mt19937 rng{17};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    explicit Fixture(int nspin) {
        d.natom = 2;
        d.nspin = nspin;
        d.mask = {1, 1, 1, 1, 1, 1};
        // The record covers states of the bands nbemp to nbfil, spins included: 2 states for one
        // spin, 2 * 2 = 4 for two. The layout must be replaced before rec is sized from
        // layout.reals.
        layout = lrt_chi::WeightRecordLayout(nspin * (nbfil - nbemp + 1), 1);
        rec.resize(static_cast<std::size_t>(layout.reals));
        for (auto& v : rec) v = uni();
        for (int i = 0; i < nspin * nbands; ++i) ek.push_back(0.1 * i + 0.01 * uni());
        x.resize(nspin * nbands, 2);
        for (auto& v : x.delh) v = {uni(), uni()};
        for (auto& v : x.delo) v = {uni(), uni()};
    }
    EpiBandInput input(double omega) const {
        EpiBandInput in;
        in.nbemp = nbemp;
        in.nbfil = nbfil;
        in.e_k = ek;
        in.weights = rec;
        // The input points into the fixture, so the fixture has to outlive it.
        in.layout = &layout;
        in.omega = omega;
        return in;
    }
    // The direct sum of one output element.
    cplx want(int m1, int a1, int m2, int a2, int j, int kind, double f, int ti = 0, int tj = 0, int tk = 0) const {
        const int ns = d.nspin;
        cplx sum;
        for (int s = 1; s <= ns; ++s)
            for (int b = nbemp; b <= nbfil; ++b)
                for (int sp = 1; sp <= ns; ++sp)
                    for (int bp = nbemp; bp <= nbfil; ++bp) {
                        // State numbers are 1-based with spin running fastest. N and B count from
                        // band 1, for energies and matrices; p and pp count from nbemp, for the
                        // weight record. With ns = 2, b = 3 and s = 1, N = 1 + 2 * 2 = 5 but p = 1
                        // + 2 * (3 - 2) = 3.
                        const int N = s + ns * (b - 1), B = sp + ns * (bp - 1);
                        const int p = s + ns * (b - nbemp), pp = sp + ns * (bp - nbemp);
                        const double e = ek[static_cast<std::size_t>(N - 1)];
                        // Both factors of the product subtract the overlap part at the energy of
                        // the same state N, the second index of the matrices, not at the energy of
                        // B or at a mean of the two.
                        auto g = [&](int m, int a) {
                            const auto i = x.index(B, N, m, a);
                            return x.delh[i] - e * x.delo[i];
                        };
                        // A nonzero ti picks the v weight of the triple (ti, tj, tk) and leaves f,
                        // kind and j unused. With ti = 0 the h4 weight of that kind and j is taken
                        // and scaled by f.
                        const double w = ti ? rec[static_cast<std::size_t>(layout.v(p, pp, ti, tj, tk))]
                                            : f * rec[static_cast<std::size_t>(layout.h4(p, pp, kind, j))];
                        // The second perturbation enters as the conjugate at component -m2 with
                        // the sign (-1)^m2, so a perturbation has to be available at both m and
                        // -m.
                        sum += w * std::pow(-1.0, m2) * g(m1, a1) * std::conj(g(-m2, a2));
                    }
        return sum;
    }
};

TEST(ElectronPhononSums, EqualTheDirectSumsForEachFrequencyKind) {
    struct Row {
        int nspin;
        double omega;
        int kind;
        double factor;
    };
    // The rows pin the switch between the two weight kinds. A frequency up to 1e-10 counts as zero
    // and uses kind 3 unscaled; above it kind 1 is divided by the frequency, so 2e-10 gives 1 /
    // 2e-10 = 5e9 and 0.02 gives 50.
    for (const Row& r : {Row{1, 0.0, 3, 1.0}, Row{1, 1e-10, 3, 1.0}, Row{1, 2e-10, 1, 5e9}, Row{2, 0.02, 1, 50.0}}) {
        Fixture fx(r.nspin);
        ElectronPhononSums out;
        out.resize(2, 1);
        LRT_EPIBND(fx.d, fx.input(r.omega), fx.x, out);
        double worst = 0.0, scale = 0.0;
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        for (int j = 0; j <= out.nlmm; ++j) {
                            const cplx w = fx.want(m1, a1, m2, a2, j, r.kind, r.factor);
                            worst = std::max(worst, std::abs(out.sum(m1, a1, m2, a2, j) - w));
                            scale = std::max(scale, std::abs(w));
                        }
                        for (int i = 1; i <= 3; ++i)
                            for (int j = 1; j <= 3; ++j)
                                for (int k = 1; k <= 3; ++k) {
                                    // These elements carry no frequency factor, hence the factor
                                    // 0.0 and kind 0 passed here: want() does not look at them
                                    // once the triple is given.
                                    const cplx w = fx.want(m1, a1, m2, a2, 0, 0, 0.0, i, j, k);
                                    worst = std::max(worst, std::abs(out.trn(m1, a1, m2, a2, i, j, k) - w));
                                }
                    }
        // Guards the relative test below: with a reference near zero the comparison would say
        // little.
        EXPECT_GT(scale, 0.1) << r.omega;
        EXPECT_LT(worst, 1e-12 * scale) << r.omega;
    }
}

TEST(ElectronPhononSums, UnselectedPerturbationsAddNothing) {
    // Only z of atom 1 and all of atom 2 are computed; the band matrices of
    // the others hold left-overs (here: NaN).
    Fixture fx(1);
    // The mask holds three components per atom. It is symmetric in m and -m, which matters because
    // want() reads the partner at -m2: a selected m whose opposite is unselected would pull in the
    // NaN matrices.
    fx.d.mask = {0, 1, 0, 1, 1, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN shows up even a multiplication by zero, since 0 * NaN is NaN. The unselected pairs must
    // therefore be skipped before any product is formed.
    for (int m : {-1, 1})
        for (int b = 1; b <= fx.x.n; ++b)
            for (int bp = 1; bp <= fx.x.n; ++bp) fx.x.delh[fx.x.index(bp, b, m, 1)] = nan;
    ElectronPhononSums out;
    out.resize(2, 1);
    LRT_EPIBND(fx.d, fx.input(0.01), fx.x, out);
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const bool used = fx.d.selected(m1, a1) && fx.d.selected(m2, a2);
                    const cplx v = out.sum(m1, a1, m2, a2, 0);
                    if (used) {
                        // The frequency 0.01 is above the threshold, so the reference is kind 1
                        // with the factor 1 / 0.01 = 100.
                        EXPECT_NEAR(std::abs(v - fx.want(m1, a1, m2, a2, 0, 1, 100.0)), 0.0, 1e-10);
                    } else {
                        // Exact equality is meant: nothing may have been added to these elements,
                        // not even a rounding error.
                        EXPECT_EQ(v, cplx()) << m1 << a1 << m2 << a2;
                    }
                }
    EXPECT_NO_FATAL_FAILURE(stop_if_not_finite(out.episum, "EPISUM", "LRT_EPIBND", 1));
}

TEST(ElectronPhononSums, WhatIsNotSummedAndWhatStops) {
    Fixture fx(1);
    ElectronPhononSums out;
    out.resize(2, 1);
    struct Row {
        const char* what;
        int mode, ipan, nbemp;
        double omega;
        const char* stop;
    };
    // The first two rows have a negative frequency and still must not stop, so mode and panel are
    // tested before the sign of the frequency. In the third row nbemp = 4 lies above nbfil = 3,
    // which leaves an empty window. An empty stop text means that the call has to return.
    for (const Row& r : {Row{"dynmat mode", 4, 1, 2, -1.0, ""}, Row{"second panel", 5, 2, 2, -1.0, ""},
                         Row{"no partly occupied band", 5, 1, 4, 0.0, ""},
                         Row{"negative frequency", 5, 1, 2, -1e-3, "<LRT_EPIBND> : Negative frequency not assumed !"}}) {
        auto in = fx.input(r.omega);
        in.mode = r.mode;
        in.ipan = r.ipan;
        in.nbemp = r.nbemp;
        const auto res = engine::testing::run_until_stop([&] { LRT_EPIBND(fx.d, in, fx.x, out); });
        EXPECT_EQ(res.stopped, *r.stop != 0) << r.what;
        EXPECT_EQ(res.message, res.stopped ? r.stop : "") << r.what;
    }
    // One output is shared by all four calls and the fixture's matrices and weights are nonzero,
    // so a row that did sum would leave a trace here. This also shows that the stop comes before
    // anything is added.
    for (cplx v : out.episum) ASSERT_EQ(v, cplx());
    // Index 5 is reported as element 6, because the printed position counts from 1. The infinity
    // sits in the real part alone, which has to be enough to stop.
    out.episum[5] = {std::numeric_limits<double>::infinity(), 0.0};
    const auto res = engine::testing::run_until_stop([&] { stop_if_not_finite(out.episum, "EPISUM", "LRT_EPIBND", 1); });
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.message, "<LRT_EPIBND>: EPISUM is not finite");
    EXPECT_NE(res.printed.find("energy panel 1 (element 6)"), std::string::npos) << res.printed;
}

}  // namespace
}  // namespace responsesums

namespace responsesums {
namespace {

// The dynamical-matrix sums of one k-point against the formulas written
// out term by term from the raw weight record.
struct DynFixture {
    // Members whose address or content goes into the input live beside it, so the layout pointer
    // in the input refers to this very object. A copied fixture would still point at the layout of
    // its source.
    Displacements d;
    DynBandInput in;
    int nbands = 5;
    lrt_chi::WeightRecordLayout layout{1, 0};
    std::vector<double> rec, ek, ekq;
    FirstOrderMatrices x1, x2;
    std::vector<cplx> v2;
    SecondOrderTerms t2;
    std::mt19937 rng{23};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    DynFixture(int nspin, int nbemp, int nbfil) {
        d.natom = 2;
        d.nspin = nspin;
        d.mask = {1, 1, 1, 1, 1, 1};
        const int ns = nspin * nbands;
        // The max keeps the state count at 0 when nbemp exceeds nbfil, the case without a window.
        // The record must still hold its first element, which want() reads as the weight of a full
        // band.
        layout = lrt_chi::WeightRecordLayout(nspin * std::max(nbfil - nbemp + 1, 0), 0);
        rec.resize(static_cast<std::size_t>(layout.reals));
        for (auto& v : rec) v = 0.5 + 0.3 * uni();
        for (int i = 0; i < ns; ++i) {
            ek.push_back(0.1 * i + 0.01 * uni());
            // The shift of 0.037 keeps the energy denominators away from zero. For equal states
            // the difference between k and k + q is -0.037 with a spread below 0.02, so its size
            // stays above 0.017; neighbouring states are further apart.
            ekq.push_back(0.1 * i + 0.037 + 0.01 * uni());
        }
        for (auto* x : {&x1, &x2}) {
            x->resize(ns, 2);
            for (auto& v : x->delh) v = {uni(), uni()};
            for (auto& v : x->delo) v = {uni(), uni()};
        }
        // One extra term per matrix element of the second perturbation, addressed with the same
        // index as x2.
        v2.resize(x2.delh.size());
        for (auto& v : v2) v = {uni(), uni()};
        t2.resize(2, ns);
        for (auto* x : {&t2.hk, &t2.ok, &t2.hkq, &t2.okq})
            for (auto& v : *x) v = {uni(), uni()};
        in.nbemp = nbemp;
        in.nbfil = nbfil;
        in.nbtot = 4;
        in.nbhb = 1;
        in.poles = 0.015;
        in.e_k = ek;
        in.e_kq = ekq;
        in.weights = rec;
        in.layout = &layout;
    }
    double R(std::int64_t i) const { return rec[static_cast<std::size_t>(i)]; }

    // Components 1..8 of DBAND(m1, a1, m2, a2).
    std::array<cplx, 9> want(int m1, int a1, int m2, int a2) const {
        // The sums run over nbtot + nbhb = 5 bands, which has to match nbands, the number of bands
        // that have energies and matrices.
        const int ns = d.nspin, top = in.nbtot + in.nbhb;
        const double sg = std::pow(-1.0, m2), wk = rec[0], dl = in.poles;
        auto h1 = [&](int i, int j, double e) { auto k = x1.index(i, j, m1, a1); return x1.delh[k] - e * x1.delo[k]; };
        // Unlike the first perturbation, the second gets the additional term v2, and it is read at
        // -m2 because it enters conjugated.
        auto h2 = [&](int i, int j, double e) {
            auto k = x2.index(i, j, -m2, a2);
            return x2.delh[k] + v2[k] - e * x2.delo[k];
        };
        auto o1 = [&](int i, int j) { return x1.delo[x1.index(i, j, m1, a1)]; };
        auto o2 = [&](int i, int j) { return x2.delo[x2.index(i, j, -m2, a2)]; };
        auto E = [&](int b) { return ek[static_cast<std::size_t>(b - 1)]; };
        auto Q = [&](int b) { return ekq[static_cast<std::size_t>(b - 1)]; };
        std::array<cplx, 9> C{};
        for (int s = 1; s <= ns; ++s)
            for (int nb = 1; nb <= in.nbfil; ++nb) {
                const int N = s + ns * (nb - 1);
                const bool np = nb >= in.nbemp;
                const int p = s + ns * (nb - in.nbemp);
                for (int sp = 1; sp <= ns; ++sp)
                    for (int nbp = in.nbemp; nbp <= top; ++nbp) {
                        const int B = sp + ns * (nbp - 1), pp = sp + ns * (nbp - in.nbemp);
                        // Each pair is used in two roles. For F the state N is at k and B at k +
                        // q; for G they are swapped. The matrix indices, the mean energies e1 and
                        // e2 and the differences d1 and d2 all follow that swap, so changing one
                        // without the others breaks the sum.
                        const double e1 = (E(N) + Q(B)) / 2, e2 = (Q(N) + E(B)) / 2, d1 = E(N) - Q(B), d2 = E(B) - Q(N);
                        const cplx F = h1(B, N, e1) * sg * std::conj(h2(B, N, e1));
                        const cplx G = h1(N, B, e2) * sg * std::conj(h2(N, B, e2));
                        const bool bp = nbp <= in.nbfil;
                        double t = 0, o = 0;
                        // Partly filled to empty: the weights are the occupations of N at k
                        // (column 1) and at k + q (column 2).
                        if (np && !bp) t = R(layout.b(p, 1)) / d1, o = R(layout.b(p, 2)) / d2;
                        if (!np && !bp) t = wk / d1, o = wk / d2;
                        // Full to partly filled: only the unoccupied rest of B counts. The columns
                        // are crossed, since B is at k + q in the first term and at k in the
                        // second. Were B fully occupied, wk - wk = 0 and the pair would drop out.
                        if (!np && bp) t = (wk - R(layout.b(pp, 2))) / d1, o = (wk - R(layout.b(pp, 1))) / d2;
                        // When both bands lie in the window t and o are still zero, so such pairs
                        // add nothing to kind 4 here; they go to kinds 5 to 8 below.
                        C[4] += t * F - o * G;
                        if (np && bp) {
                            // The first index of a pair weight is the state at k, the second the
                            // one at k + q. That is why the G terms read (pp, p) where the F terms
                            // read (p, pp).
                            auto W6 = [&](int i, int j, int pl) { return R(layout.p(i, j, pl)); };
                            const double A = W6(p, pp, 1) + W6(p, pp, 3), B2 = W6(pp, p, 2) + W6(pp, p, 4);
                            C[5] += d1 * R(layout.b(p, 1)) / (dl * dl + d1 * d1) * F - d2 * R(layout.b(p, 2)) / (dl * dl + d2 * d2) * G;
                            // Kind 6 replaces the broadened weight by the pair weight: planes 5
                            // and 6 hold the broadened counterparts that are taken off again.
                            C[6] += (A - W6(p, pp, 5)) * F - (B2 - W6(pp, p, 6)) * G;
                            C[7] += A * F - B2 * G;
                            C[8] += W6(p, pp, 3) * F - W6(pp, p, 4) * G;
                        }
                    }
                // Full bands carry the whole point weight at both k and k + q; bands in the window
                // carry their two occupations.
                const double f = np ? R(layout.b(p, 1)) : wk, fq = np ? R(layout.b(p, 2)) : wk;
                // The corrections from the first-order overlaps run over every state X up to the
                // top band, occupied ones included, and not just over the empty partners used
                // above.
                for (int sx = 1; sx <= ns; ++sx)
                    for (int j = 1; j <= top; ++j) {
                        const int X = sx + ns * (j - 1);
                        const double V = (E(N) + Q(X)) / 2, U = (Q(N) + E(X)) / 2;
                        C[4] += f * sg / 2 * ((E(N) - Q(X)) * std::conj(o2(X, N) / 2.0) - std::conj(h2(X, N, V))) * o1(X, N);
                        C[4] -= f * sg * h1(X, N, V) * std::conj(o2(X, N) / 2.0);
                        C[4] -= fq * sg * h1(N, X, U) * std::conj(o2(N, X) / 2.0);
                        C[4] -= fq * sg / 2 * (E(X) - Q(N)) * o1(N, X) * std::conj(o2(N, X) / 2.0);
                        C[4] -= fq * sg / 2 * o1(N, X) * std::conj(h2(N, X, U));
                    }
                // The second-order terms are diagonal in the band. Their three parts go to kinds 1
                // to 3, each with the overlap taken at the energy of N at its own point.
                for (int c = 1; c <= 3; ++c) {
                    const auto k = t2.index(m1, a1, m2, a2, N, c);
                    C[static_cast<std::size_t>(c)] += f * (t2.hk[k] - E(N) * t2.ok[k]) + fq * (t2.hkq[k] - Q(N) * t2.okq[k]);
                }
            }
        return C;
    }
    DynamicalSums run() {
        DynamicalSums out;
        out.resize(2);
        DYNBND(d, in, x1, x2, v2, t2, out);
        return out;
    }
};

TEST(DynamicalSums, EqualTheTermByTermSums) {
    struct Row {
        const char* what;
        int nspin, nbemp, nbfil, ipan;
    };
    // The last row has nbemp = 6 and nbfil = 5 = nbtot + nbhb, so no empty band is left and the
    // pair loop of want() does not run; the overlap corrections and second-order terms remain. A
    // later panel needs this, as empty bands there lead to a stop.
    for (const Row& r : {Row{"one spin, two partly filled bands", 1, 2, 3, 1},
                         Row{"two spins", 2, 2, 3, 1},
                         Row{"no partly filled band", 1, 3, 2, 1},
                         Row{"later panel, every band full", 1, 6, 5, 2}}) {
        DynFixture fx(r.nspin, r.nbemp, r.nbfil);
        fx.in.ipan = r.ipan;
        fx.d.mask = {1, 1, 1, 0, 1, 0};  // atom 2: only z
        auto out = fx.run();
        double worst = 0.0, scale = 0.0;
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        const bool used = fx.d.selected(m1, a1) && fx.d.selected(m2, a2);
                        const auto C = used ? fx.want(m1, a1, m2, a2) : std::array<cplx, 9>{};
                        // Kinds 9 and 10 have no band part in this routine and must stay exactly
                        // zero, as must all kinds of an unselected pair.
                        for (int c = 1; c <= 10; ++c) {
                            const cplx w = c <= 8 ? C[static_cast<std::size_t>(c)] : cplx();
                            if (!used || c > 8) {
                                ASSERT_EQ(out.at(m1, a1, m2, a2, c), cplx()) << r.what << " c " << c;
                                continue;
                            }
                            worst = std::max(worst, std::abs(out.at(m1, a1, m2, a2, c) - w));
                            scale = std::max(scale, std::abs(w));
                        }
                        // Without a window there are no pairs for kinds 5 to 8. Exact zeros are
                        // asked for, which the relative tolerance below would not enforce.
                        if (used && r.nbemp > r.nbfil) {
                            for (int c = 5; c <= 8; ++c) EXPECT_EQ(out.at(m1, a1, m2, a2, c), cplx()) << r.what;
                        }
                    }
        EXPECT_GT(scale, 0.1) << r.what;
        EXPECT_LT(worst, 1e-12 * scale) << r.what;
    }
}

// A gapped k-point: bands 1 and 2 filled at k and at k + q, 3 to 5 empty.
// Whether a band counts as partly occupied is a choice of window, not of
// physics: with the window's weights those of one point (the Lindhard pair
// weights of the two occupation regions, the broadened ones beside them, the
// occupations, and nothing at the Fermi level), the band part (kinds 1 to 6)
// must be what the same point gives with no window at all.  With no state at
// the level the Fermi-surface kind 8 vanishes, and the principal-value and
// correction kinds 5 + 6 are the pair-weight kind 7.
TEST(DynamicalSums, AGappedPointsBandPartDoesNotDependOnTheWindow) {
    struct Row {
        const char* what;
        int nspin, nbemp, nbfil;
    };
    const int filled = 2;
    const double wk = 0.3;
    for (const Row& r : {Row{"window across the gap", 1, 2, 3}, Row{"two filled bands and one empty", 1, 1, 3},
                         Row{"one filled band and two empty", 1, 2, 4}, Row{"two spins, across the gap", 2, 2, 3}}) {
        // The reference has nbemp = 3 and nbfil = 2, so its bands are either full or empty. Both
        // fixtures use the same seed, but the length of the weight record decides how many numbers
        // are drawn before the energies, so the data must be copied over.
        DynFixture ref(r.nspin, filled + 1, filled);
        DynFixture fx(r.nspin, r.nbemp, r.nbfil);
        // The same point: energies, matrices and second-order terms of the reference.
        fx.ek = ref.ek;
        fx.ekq = ref.ekq;
        fx.x1 = ref.x1;
        fx.x2 = ref.x2;
        fx.v2 = ref.v2;
        fx.t2 = ref.t2;
        fx.in.e_k = fx.ek;
        fx.in.e_kq = fx.ekq;
        ref.rec.assign(ref.rec.size(), 0.0);
        ref.rec[0] = wk;
        ref.in.weights = ref.rec;
        std::fill(fx.rec.begin(), fx.rec.end(), 0.0);
        fx.rec[0] = wk;
        const int ns = r.nspin;
        const double dl = fx.in.poles;
        // Turns a window state into its band. With two spins and nbemp = 2, state 2 is in band 0 +
        // 2 = 2 and filled, state 3 in band 1 + 2 = 3 and empty.
        auto occupied = [&](int j) { return (j - 1) / ns + r.nbemp <= filled; };
        auto energy = [&](const std::vector<double>& e, int j) {
            return e[static_cast<std::size_t>((j - 1) / ns + r.nbemp - 1) * static_cast<std::size_t>(ns) +
                     static_cast<std::size_t>((j - 1) % ns)];
        };
        const int n = fx.layout.n;
        for (int j = 1; j <= n; ++j) {
            fx.rec[static_cast<std::size_t>(fx.layout.b(j, 1))] = occupied(j) ? wk : 0.0;
            fx.rec[static_cast<std::size_t>(fx.layout.b(j, 2))] = occupied(j) ? wk : 0.0;
            for (int jq = 1; jq <= n; ++jq) {
                // X turns a pair weight into its broadened form. For D = -0.15 and dl = 0.015 it
                // is 0.0225 / 0.022725, about 0.990; with wk = 0.3 the pair weight is -2 and the
                // broadened one about -1.98. Kind 5 then contributes -1.98 and kind 6 the
                // remaining -0.02, which together make kind 7.
                const double D = energy(fx.ek, j) - energy(fx.ekq, jq), X = D * D / (dl * dl + D * D);
                const double p1 = occupied(j) && !occupied(jq) ? wk / D : 0.0;
                // D keeps the order k minus k + q here too, although the filled state is now the
                // one at k + q. The minus sign of the G terms accounts for that.
                const double p2 = !occupied(j) && occupied(jq) ? wk / D : 0.0;
                fx.rec[static_cast<std::size_t>(fx.layout.p(j, jq, 1))] = p1;
                fx.rec[static_cast<std::size_t>(fx.layout.p(j, jq, 2))] = p2;
                fx.rec[static_cast<std::size_t>(fx.layout.p(j, jq, 5))] = X * p1;
                fx.rec[static_cast<std::size_t>(fx.layout.p(j, jq, 6))] = X * p2;
            }
        }
        fx.in.weights = fx.rec;
        auto want = ref.run();
        auto got = fx.run();
        double worst = 0.0, scale = 0.0, fermi = 0.0, worst7 = 0.0, scale56 = 0.0;
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        cplx a, b;
                        // Kind 7 is left out of the total, since it holds the same pairs as kinds
                        // 5 and 6 together and would count them twice.
                        for (int c = 1; c <= 6; ++c) {
                            a += got.at(m1, a1, m2, a2, c);
                            b += want.at(m1, a1, m2, a2, c);
                        }
                        worst = std::max(worst, std::abs(a - b));
                        scale = std::max(scale, std::abs(b));
                        const cplx k56 = got.at(m1, a1, m2, a2, 5) + got.at(m1, a1, m2, a2, 6);
                        // Kind 5 also visits pairs of two filled bands, which have no pair weight.
                        // They cancel in the sum: the F term of (N, B) equals the G term of (B,
                        // N), with the same denominator and weight but opposite sign.
                        worst7 = std::max(worst7, std::abs(k56 - got.at(m1, a1, m2, a2, 7)));
                        scale56 = std::max(scale56, std::abs(k56));
                        fermi = std::max(fermi, std::abs(got.at(m1, a1, m2, a2, 8)));
                    }
        EXPECT_GT(scale, 0.1) << r.what;
        EXPECT_LT(worst, 1e-12 * scale) << r.what;
        EXPECT_LT(worst7, 1e-12 * scale) << r.what;
        // Planes 3 and 4 were left at zero, so the result has to be zero exactly.
        EXPECT_EQ(fermi, 0.0) << r.what;
        // A window with both a filled and an empty band must give a visible pair part; otherwise
        // the kind 7 comparison could pass on zeros alone.
        if (r.nbemp <= filled && r.nbfil > filled) {
            EXPECT_GT(scale56, 0.01 * scale) << r.what << ": the window holds pairs";
        }
    }
}

TEST(DynamicalSums, OtherModesAndLaterPanels) {
    DynFixture fx(1, 2, 3);
    fx.in.mode = 5;
    for (cplx v : fx.run().v) ASSERT_EQ(v, cplx());
    fx.in.mode = 4;
    // The window ends at band 3 while the sums go up to band 5, so a second panel would have empty
    // bands and the call must stop.
    fx.in.ipan = 2;
    const auto res = engine::testing::run_until_stop([&] { fx.run(); });
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.message, "<DELTOS>: Error in empty bands for ipan>1");
}

}  // namespace
}  // namespace responsesums
