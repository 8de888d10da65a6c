// The polarizability band sums of one k-point pair against the sum they
// stand for, written out directly: for a function A of the states at k and
// B of the states at k+q,
//   sum over J <= NBLAST, NBFIRST <= N <= NBAS + NBH (with the slot's spins)
//   of f [ c BPAIR(N', J') conj(A(J')) B(N') - b BPAIR(J', N') conj(A(N')) B(J') ],
// c and b from the four weight formulas of a WGTFILE record.  The fast
// routines contract the k+q bands first; the reference does not.

#include "responsesums/polarizability_sums.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>

namespace responsesums {
namespace {

struct Case {
    int nspin, norbs;
};

// Two atoms of two sorts (lmaxb 1 / lmaxt 2 and lmaxb 0 / lmaxt 1), two
// tail energies, one head channel left out of the basis; bands 1..2 full,
// 3..4 the window, 5..6 empty.
struct Pair {
    SphereShape s;
    BandCounts bc{4, 3, 5, 1};
    int ns = 0;
    std::vector<double> ek, ekq;
    lrt_chi::WeightRecordLayout layout{1, 0};
    std::vector<double> rec;
    PairMatrix bpair;
    CoefficientTable h1, t1, h2, t2;
    PlaneWaveTable f1, f2;
    double omega = 0.01, broad = 0.02;
    std::mt19937 rng{7};

    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }
    cplx z() { return {uni(), uni()}; }

    explicit Pair(Case c) {
        s.natom = 2;
        s.nspin = c.nspin;
        s.norbs = c.norbs;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        s.basis[static_cast<std::size_t>(((2 - 1) * s.natom + 0) * (s.lbmax + 1) + 1)] = 0;  // l = 1, atom 1, kappa 2
        ns = c.nspin * bc.top();
        for (int n = 0; n < ns; ++n) {
            ek.push_back(0.1 * n + 0.013 * uni());
            ekq.push_back(0.1 * n + 0.05 + 0.013 * uni());
        }
        layout = lrt_chi::WeightRecordLayout(c.nspin * (bc.nblast - bc.nbfirst + 1), 0);
        rec.resize(static_cast<std::size_t>(layout.reals));
        for (auto& v : rec) v = 0.5 + 0.4 * uni();
        bpair.resize(ns);
        for (auto& v : bpair.v) v = z();
        for (auto* t : {&h1, &h2}) {
            t->resize(4, 2, 2, c.nspin, ns);
            for (auto& v : t->v) v = z();
        }
        for (auto* t : {&t1, &t2}) {
            t->resize(9, 2, 2, c.nspin, ns);
            for (auto& v : t->v) v = z();
        }
        for (auto* t : {&f1, &f2}) {
            t->resize(6, c.nspin, ns);
            for (auto& v : t->v) v = z();
        }
    }
    PolarizabilityPair pair() const {
        PolarizabilityPair p;
        p.omega = omega;
        p.broad = broad;
        p.bands = bc;
        p.e_k = ek;
        p.e_kq = ekq;
        p.weights = rec;
        p.layout = &layout;
        p.bpair = &bpair;
        return p;
    }
    double R(std::int64_t i) const { return rec[static_cast<std::size_t>(i)]; }
    // The weights of the pair (J, i; N, s') before the slot factor.
    std::pair<double, double> weights(int J, int i, int N, int sp) const {
        const int Jp = s.nspin * (J - 1) + i, Np = s.nspin * (N - 1) + sp;
        const double d1 = omega + ek[static_cast<std::size_t>(Jp - 1)] - ekq[static_cast<std::size_t>(Np - 1)];
        const double d2 = omega + ek[static_cast<std::size_t>(Np - 1)] - ekq[static_cast<std::size_t>(Jp - 1)];
        const int Jw = s.nspin * (J - bc.nbfirst) + i, Nw = s.nspin * (N - bc.nbfirst) + sp;
        const double W = rec[0];
        const bool jin = J >= bc.nbfirst, nin = N <= bc.nblast;
        if (jin && nin)
            return {R(layout.p(Jw, Nw, 1)) + R(layout.p(Jw, Nw, 3)) - R(layout.p(Jw, Nw, 5)) +
                        R(layout.b(Jw, 1)) * d1 / (d1 * d1 + broad * broad),
                    R(layout.p(Nw, Jw, 2)) + R(layout.p(Nw, Jw, 4)) - R(layout.p(Nw, Jw, 6)) +
                        R(layout.b(Jw, 2)) * d2 / (d2 * d2 + broad * broad)};
        if (jin) return {R(layout.b(Jw, 1)) / d1, R(layout.b(Jw, 2)) / d2};
        if (nin) return {(W - R(layout.b(Nw, 2))) / d1, (W - R(layout.b(Nw, 1))) / d2};
        return {W / d1, W / d2};
    }
    // The direct sum for slot (s1, s2).
    cplx reference(int s1, int s2, const std::function<cplx(int)>& A, const std::function<cplx(int)>& B) const {
        const double f = s1 == s2 ? 1.0 : (s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
        const std::vector<int> ks = s.norbs == 1 ? std::vector<int>{s2} : std::vector<int>{1, 2};
        const std::vector<int> qs = s.norbs == 1 ? std::vector<int>{s1} : std::vector<int>{1, 2};
        cplx sum;
        for (int i : ks)
            for (int J = 1; J <= bc.nblast; ++J)
                for (int sp : qs)
                    for (int N = bc.nbfirst; N <= bc.top(); ++N) {
                        const int Jp = s.nspin * (J - 1) + i, Np = s.nspin * (N - 1) + sp;
                        const auto [c, b] = weights(J, i, N, sp);
                        sum += f * (c * bpair(Np, Jp) * std::conj(A(Jp)) * B(Np) -
                                    b * bpair(Jp, Np) * std::conj(A(Np)) * B(Jp));
                    }
        return sum;
    }
};

class PolarizabilitySums : public ::testing::TestWithParam<Case> {};

TEST_P(PolarizabilitySums, SphereBlocksEqualTheDirectSum) {
    Pair p(GetParam());
    const auto& s = p.s;
    auto mts = PLZ_MTSFILE(s, engine::testing::unique_temp_path("plz_mts").string(), nullptr);
    const auto pair = p.pair();
    EXPECT_EQ(PLZBND(s, pair, {&p.h1, &p.t1, &p.h2, &p.t2}, *mts), 0);
    // A second pass adds the same again: the records accumulate.
    PLZBND(s, pair, {&p.h1, &p.t1, &p.h2, &p.t2}, *mts);
    std::vector<cplx> rec(static_cast<std::size_t>(mts->record_values()));
    double worst = 0.0, scale = 0.0;
    for (const auto& slot : spin_slots(s.nspin, s.norbs))
        for (int a = 1; a <= 2; ++a)
            for (int k1 = 1; k1 <= 2; ++k1)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    mts->read(sphere_record(s, k1, k2, a, slot.is, slot.isb), rec);
                    const int nlb = s.nlb(a), nlt = s.nlt(a);
                    std::size_t at = 0;
                    // Blocks HH, TH, HT, TT: (head row?, head column?).
                    for (auto [hr, hc] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
                        const int nr = hr ? nlb : nlt, nc = hc ? nlb : nlt;
                        for (int col = 1; col <= nc; ++col)
                            for (int row = 1; row <= nr; ++row, ++at) {
                                const bool in = (!hr || s.head(harmonic_l(row), a, k1)) &&
                                                (!hc || s.head(harmonic_l(col), a, k2));
                                const CoefficientTable& A = hr ? p.h2 : p.t2;
                                const CoefficientTable& B = hc ? p.h1 : p.t1;
                                const cplx want =
                                    in ? 2.0 * p.reference(
                                                   slot.s1, slot.s2,
                                                   [&](int n) { return A(row, a, k1, slot.s1, n); },
                                                   [&](int n) { return B(col, a, k2, slot.s2, n); })
                                       : cplx();
                                worst = std::max(worst, std::abs(rec[at] - want));
                                scale = std::max(scale, std::abs(want));
                            }
                    }
                }
    EXPECT_GT(scale, 1.0);
    EXPECT_LT(worst, 1e-12 * scale);
}

// Plane-wave list: the origin and its six neighbours first (the Fourier
// terms 0..6 of the band states), then the rest of the box -2..2.
struct Box {
    std::vector<int> kvec, indg;
    numkernels::PlaneWaveBox box;
    int nplw = -1;
    Box() {
        std::vector<std::array<int, 3>> list = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int z = -2; z <= 2; ++z)
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x)
                    if (std::abs(x) + std::abs(y) + std::abs(z) > 1) list.push_back({x, y, z});
        indg.assign(125, -1);
        for (std::size_t n = 0; n < list.size(); ++n) {
            for (int d : list[n]) kvec.push_back(d);
            indg[static_cast<std::size_t>((list[n][0] + 2) + 5 * ((list[n][1] + 2) + 5 * (list[n][2] + 2)))] = static_cast<int>(n);
        }
        nplw = static_cast<int>(list.size()) - 1;
        box = {kvec, {-2, -2, -2}, {2, 2, 2}, indg};
    }
    std::array<int, 3> g(int n) const {
        return {kvec[static_cast<std::size_t>(3 * n)], kvec[static_cast<std::size_t>(3 * n + 1)], kvec[static_cast<std::size_t>(3 * n + 2)]};
    }
};

TEST_P(PolarizabilitySums, InterstitialAndFourierSumsEqualTheDirectSum) {
    Pair p(GetParam());
    const auto& s = p.s;
    Box bx;
    FourierSumShape f;
    f.last = 6;
    f.taylor = true;
    f.nlmb = 4;
    // Rows of the heads: atom 1 l <= 1 (kappa 2 without l = 1), atom 2 l = 0.
    f.ibas.assign(static_cast<std::size_t>(2 * 2 * 4), 0);
    int nb = 0;
    for (int kappa = 1; kappa <= 2; ++kappa)
        for (int a = 1; a <= 2; ++a)
            for (int lm = 1; lm <= s.nlb(a); ++lm)
                if (s.head(harmonic_l(lm), a, kappa))
                    f.ibas[static_cast<std::size_t>(((kappa - 1) * 2 + a - 1) * 4 + lm - 1)] = ++nb;
    f.nb = nb;
    f.pos = {{0.0, 0.0, 0.0}, {0.25, 0.25, 0.25}};
    f.kpvec = {0.1, -0.2, 0.3};
    auto sums = PLZ_SUMFILE(s, f, engine::testing::unique_temp_path("plz_sum").string(), nullptr);
    const auto column = static_cast<std::size_t>(bx.nplw + 1);
    std::vector<cplx> plspw(column * static_cast<std::size_t>(s.nspin * s.norbs));
    EXPECT_EQ(PLSBND(s, p.pair(), {&p.f1, &p.f2, &p.h1, &p.h2}, bx.box, bx.nplw, plspw, f, *sums), 0);

    auto P = [&](int a) {
        const auto& x = f.pos[static_cast<std::size_t>(a - 1)];
        const double ph = -2.0 * std::numbers::pi * (x[0] * f.kpvec[0] + x[1] * f.kpvec[1] + x[2] * f.kpvec[2]);
        return cplx(std::cos(ph), std::sin(ph));
    };
    struct Row {
        int lm, a, kappa;
    };
    std::map<int, Row> rows;
    for (int kappa = 1; kappa <= 2; ++kappa)
        for (int a = 1; a <= 2; ++a)
            for (int lm = 1; lm <= 4; ++lm)
                if (int r = f.ibas[static_cast<std::size_t>(((kappa - 1) * 2 + a - 1) * 4 + lm - 1)]) rows[r] = {lm, a, kappa};

    double worst = 0.0, scale = 0.0;
    auto check = [&](cplx got, cplx want) {
        worst = std::max(worst, std::abs(got - want));
        scale = std::max(scale, std::abs(want));
    };
    std::vector<cplx> rec(static_cast<std::size_t>(sums->record_values()));
    for (const auto& slot : spin_slots(s.nspin, s.norbs)) {
        const int S1 = slot.s1, S2 = slot.s2;
        // Density products: every pair of terms whose difference is G_n.
        std::vector<cplx> want(column);
        for (int t1 = 0; t1 <= 6; ++t1)
            for (int t2 = 0; t2 <= 6; ++t2) {
                const auto a = bx.g(t1), b = bx.g(t2);
                const int n = bx.indg[static_cast<std::size_t>((b[0] - a[0] + 2) + 5 * ((b[1] - a[1] + 2) + 5 * (b[2] - a[2] + 2)))];
                want[static_cast<std::size_t>(n)] += p.reference(
                    S1, S2, [&](int m) { return p.f2(t1, S1, m); }, [&](int m) { return p.f1(t2, S2, m); });
            }
        for (std::size_t n = 0; n < column; ++n) check(plspw[column * static_cast<std::size_t>(slot.number - 1) + n], want[n]);

        sums->read(slot.number, rec);
        auto h = [&](int X, int m) { const Row& r = rows.at(X); return P(r.a) * p.h1(r.lm, r.a, r.kappa, S2, m); };
        auto g = [&](int X, int m) { const Row& r = rows.at(X); return P(r.a) * p.h2(r.lm, r.a, r.kappa, S1, m); };
        const auto nbz = static_cast<std::size_t>(nb);
        for (int X = 1; X <= nb; ++X) {
            for (int Y = 1; Y <= nb; ++Y)
                check(rec[static_cast<std::size_t>(Y - 1) + nbz * (X - 1)],
                      p.reference(S1, S2, [&](int m) { return g(Y, m); }, [&](int m) { return h(X, m); }));
            for (int t = 0; t <= 6; ++t) {
                check(rec[nbz * nbz + static_cast<std::size_t>(X - 1) + nbz * t],
                      p.reference(S1, S2, [&](int m) { return p.f2(t, S1, m); }, [&](int m) { return h(X, m); }));
                check(rec[nbz * nbz + nbz * 7 + static_cast<std::size_t>(X - 1) + nbz * t],
                      p.reference(S1, S2, [&](int m) { return g(X, m); }, [&](int m) { return p.f1(t, S2, m); }));
            }
        }
    }
    EXPECT_GT(scale, 1.0);
    EXPECT_LT(worst, 1e-12 * scale);
}

INSTANTIATE_TEST_SUITE_P(Spins, PolarizabilitySums,
                         ::testing::Values(Case{1, 1}, Case{2, 1}, Case{2, 2}),
                         [](const auto& info) {
                             return "nspin" + std::to_string(info.param.nspin) + "_norbs" + std::to_string(info.param.norbs);
                         });

TEST(PolarizabilitySums, RefusalsAndTheEpimatMode) {
    Pair p({1, 1});
    auto mts = PLZ_MTSFILE(p.s, engine::testing::unique_temp_path("plz_mts2").string(), nullptr);
    const SphereStates st{&p.h1, &p.t1, &p.h2, &p.t2};
    struct Row {
        const char* what;
        int mode, ipan;
        double omega;
        const char* stop;
    };
    for (const Row& r : {Row{"negative frequency", 1, 1, -1e-3, "<PLZ_PLZBND>: Omega<0 not ready"},
                         Row{"second panel", 4, 2, 0.0, "<DELTOS>: Error in empty bands for ipan>1"},
                         Row{"epimat mode does nothing", 5, 2, -1.0, ""}}) {
        auto pair = p.pair();
        pair.mode = r.mode;
        pair.ipan = r.ipan;
        pair.omega = r.omega;
        const auto out = engine::testing::run_until_stop([&] { PLZBND(p.s, pair, st, *mts); });
        EXPECT_EQ(out.stopped, *r.stop != 0) << r.what;
        if (out.stopped) {
            EXPECT_EQ(out.message, r.stop) << r.what;
        }
    }
    std::vector<cplx> rec(static_cast<std::size_t>(mts->record_values()));
    for (std::int64_t n = 1; n <= mts->records(); ++n) {
        mts->read(n, rec);
        for (cplx v : rec) ASSERT_EQ(v, cplx());
    }
}

TEST(PolarizabilitySums, DegenerateBandsGiveOneWarningAndNoWeight) {
    // Full band 1 at k and window band 3 at k+q at the same energy: the
    // inconsistent window weight of band 3 is reported once, counted, and
    // replaced by the full weight for the rest of the call.  The same sum
    // with that weight consistent from the start gives no warning and the
    // same records.
    Pair p({1, 1});
    p.omega = 0.0;
    p.ekq[2] = p.ek[0];
    auto base = PLZ_MTSFILE(p.s, engine::testing::unique_temp_path("plz_mts3").string(), nullptr);
    const SphereStates st{&p.h1, &p.t1, &p.h2, &p.t2};
    const auto out = engine::testing::run_until_stop([&] { EXPECT_EQ(PLZBND(p.s, p.pair(), st, *base), 1); });
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.lines(), std::vector<std::string>{" <PLZBND> :: ERROR IN WEIGHTS"});
    p.rec[static_cast<std::size_t>(p.layout.b(1, 2))] = p.rec[0];
    auto clean = PLZ_MTSFILE(p.s, engine::testing::unique_temp_path("plz_mts4").string(), nullptr);
    const auto quiet = engine::testing::run_until_stop([&] { EXPECT_EQ(PLZBND(p.s, p.pair(), st, *clean), 0); });
    EXPECT_TRUE(quiet.lines().empty());
    std::vector<cplx> a(static_cast<std::size_t>(base->record_values())), b(a);
    for (std::int64_t n = 1; n <= base->records(); ++n) {
        base->read(n, a);
        clean->read(n, b);
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]);
    }
}

}  // namespace
}  // namespace responsesums
