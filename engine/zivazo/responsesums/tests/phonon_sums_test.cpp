// The electron-phonon band sums of one k-point against the sums written
// out directly from the weight record, the frequency kinds, the selection
// of perturbations (a pair with an unselected side adds nothing, whatever
// its band matrices hold) and the stop on a non-finite sum.

#include "responsesums/phonon_sums.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace responsesums {
namespace {

// Two atoms and four bands, of which bands 2 to 3 enter the sums, filled with random numbers from
// a fixed seed.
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
        // The layout has to be made before rec, which takes its size from it. It counts spin times
        // bands 2 to 3: 2 for nspin = 1, 4 for nspin = 2.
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
                        // N and B count over all bands, p and pp only from nbemp, because the
                        // weight record holds just that range. With ns = 2, s = 1, b = 3: N = 5
                        // and p = 3.
                        const int N = s + ns * (b - 1), B = sp + ns * (bp - 1);
                        const int p = s + ns * (b - nbemp), pp = sp + ns * (bp - nbemp);
                        const double e = ek[static_cast<std::size_t>(N - 1)];
                        auto g = [&](int m, int a) {
                            const auto i = x.index(B, N, m, a);
                            return x.delh[i] - e * x.delo[i];
                        };
                        // A non-zero ti selects the v weights, which take no frequency factor; the
                        // default 0 selects the h4 weights of the given kind, scaled by f.
                        const double w = ti ? rec[static_cast<std::size_t>(layout.v(p, pp, ti, tj, tk))]
                                            : f * rec[static_cast<std::size_t>(layout.h4(p, pp, kind, j))];
                        // The second side enters as the conjugate at -m2 with the sign (-1)^m2: m2
                        // = -1 takes -conj(g(1, a2)), m2 = 0 takes conj(g(0, a2)).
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
    // The kind changes between 1e-10, still treated as zero frequency with factor 1, and 2e-10,
    // where the factor is 1 / omega = 5e9; 0.02 gives 50.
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
                                    const cplx w = fx.want(m1, a1, m2, a2, 0, 0, 0.0, i, j, k);
                                    worst = std::max(worst, std::abs(out.trn(m1, a1, m2, a2, i, j, k) - w));
                                }
                    }
        // Sums that are all zero would match trivially, so the largest one must be clearly
        // non-zero; the tolerance is relative because the factors run from 1 to 5e9.
        EXPECT_GT(scale, 0.1) << r.omega;
        EXPECT_LT(worst, 1e-12 * scale) << r.omega;
    }
}

TEST(ElectronPhononSums, UnselectedPerturbationsAddNothing) {
    // Only z of atom 1 and all of atom 2 are computed; the band matrices of
    // the others hold left-overs (here: NaN).
    Fixture fx(1);
    // The order is m = -1, 0, 1 of atom 1, then of atom 2, so the second entry is z of atom 1.
    fx.d.mask = {0, 1, 0, 1, 1, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
                        // The factor is 1 / 0.01 = 100. Atom 1 is used only at m = 0, which -m2
                        // leaves in place, so want reads no NaN here.
                        EXPECT_NEAR(std::abs(v - fx.want(m1, a1, m2, a2, 0, 1, 100.0)), 0.0, 1e-10);
                    } else {
                        EXPECT_EQ(v, cplx()) << m1 << a1 << m2 << a2;
                    }
                }
    EXPECT_NO_FATAL_FAILURE(stop_if_not_finite(out.episum, "EPISUM", "LRT_EPIBND", 1));
}

TEST(ElectronPhononSums, WhatIsNotSummedAndWhatStops) {
    Fixture fx(1);
    // One output serves all the rows without being reset, so the zero check after the loop covers
    // each of them.
    ElectronPhononSums out;
    out.resize(2, 1);
    struct Row {
        const char* what;
        int mode, ipan, nbemp;
        double omega;
        const char* stop;
    };
    // The first two rows have a frequency even lower than the last one, so only the mode or the
    // panel sets them apart from it. In the third, nbemp 4 lies above nbfil 3 and the band range
    // is empty.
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
    for (cplx v : out.episum) ASSERT_EQ(v, cplx());
    // Index 5 from zero is element 6 in the printed text, which counts from one.
    out.episum[5] = {std::numeric_limits<double>::infinity(), 0.0};
    const auto res = engine::testing::run_until_stop([&] { stop_if_not_finite(out.episum, "EPISUM", "LRT_EPIBND", 1); });
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.message, "<LRT_EPIBND>: EPISUM is not finite");
    EXPECT_NE(res.printed.find("energy panel 1 (element 6)"), std::string::npos) << res.printed;
}

}  // namespace
}  // namespace responsesums
