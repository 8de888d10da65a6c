// The per-panel Fourier-sum records: with every band full the basis-head
// matrices are the occupied states' density matrix (Hermitian, positive
// trace) times the full weight; one window band adds its own weights; the
// modes and the key that skip the sums leave the zero records.

#include "phonons/fourier_sums.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace phonons {
namespace {

using responsesums::cplx;

// The fixed seed gives the same numbers on each run. input() hands out pointers to these members,
// so a Pair has to outlive every SumPairInput built from it.
struct Pair {
    responsesums::SphereShape s;
    responsesums::FourierSumShape f;
    responsesums::CoefficientTable h1, h2;
    responsesums::PlaneWaveTable f1, f2;
    lrt_chi::WeightRecordLayout layout{1, 0};
    std::vector<double> rec;
    std::mt19937 rng{9};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    Pair() {
        s.natom = 2;
        s.nspin = 1;
        s.norbs = 1;
        s.nkap = 1;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {1, 0};
        s.set_all_heads();
        f.taylor = true;
        f.last = 2;
        f.nlmb = 4;
        // One slot per lm and atom, nlmb = 4 slots an atom. Atom 1 (l up to 1) fills rows 1 to 4,
        // atom 2 has only its s function, row 5 in slot 4 + 1, and zeros mark slots without a
        // basis function.
        f.ibas = {1, 2, 3, 4, 5, 0, 0, 0};
        f.nb = 5;
        f.pos = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.0}};
        f.kpvec = {0.1, 0.2, -0.3};
        for (auto* t : {&h1, &h2}) {
            t->resize(4, 2, 1, 1, 3);
            for (auto& v : t->v) v = {uni(), uni()};
        }
        for (auto* t : {&f1, &f2}) {
            t->resize(2, 1, 3);
            for (auto& v : t->v) v = {uni(), uni()};
        }
        rec.resize(static_cast<std::size_t>(layout.reals));
        // Weights lie between 0.2 and 0.8, strictly positive, so the trace test can rely on their
        // sign.
        for (auto& v : rec) v = 0.5 + 0.3 * uni();
    }
    // Bands count from 1 and the window includes both ends: input(1, 1) is band 1 alone, while
    // input(4, 3) is an empty window with all three bands below it.
    SumPairInput input(int nbfirst, int nblast) const {
        SumPairInput in;
        in.nbfirst = nbfirst;
        in.nblast = nblast;
        in.weights = rec;
        in.layout = &layout;
        in.head1 = &h1;
        in.head2 = &h2;
        in.fou1 = &f1;
        in.fou2 = &f2;
        return in;
    }
};

TEST(FourierSums, FullBandsGiveTheDensityMatrix) {
    Pair p;
    auto sums = PHN_SUMFILE(p.s, p.f, engine::testing::unique_temp_path("phn_sum").string(), nullptr);
    PHN_SUMKQ(p.s, p.f, p.input(4, 3), *sums);
    std::vector<cplx> r(static_cast<std::size_t>(sums->record_values()));
    for (int rec = 1; rec <= 2; ++rec) {
        sums->read(rec, r);
        cplx trace;
        for (int x = 0; x < 5; ++x) {
            trace += r[static_cast<std::size_t>(x + 5 * x)];
            // The matrix is stored by columns, so y + 5 * x is row y of column x; running over all
            // pairs also forces a real diagonal.
            for (int y = 0; y < 5; ++y)
                EXPECT_NEAR(std::abs(r[static_cast<std::size_t>(y + 5 * x)] - std::conj(r[static_cast<std::size_t>(x + 5 * y)])), 0.0, 1e-13);
        }
        EXPECT_GT(trace.real(), 0.0);
        EXPECT_NEAR(trace.imag(), 0.0, 1e-13);
    }
}

TEST(FourierSums, OneWindowBandAndTheSkippedCases) {
    Pair p;
    auto sums = PHN_SUMFILE(p.s, p.f, engine::testing::unique_temp_path("phn_sum1").string(), nullptr);
    // Band 1 alone, in the window: the first weight column for record 1,
    // the second for record 2.
    PHN_SUMKQ(p.s, p.f, p.input(1, 1), *sums);
    const double c = p.rec[static_cast<std::size_t>(p.layout.b(1, 1))], d = p.rec[static_cast<std::size_t>(p.layout.b(1, 2))];
    // Phase exp(-2 pi i k.x) of a 1-based atom. Atom 1 sits at the origin and gets 1; for atom 2,
    // k.x = 0.05 + 0.10 = 0.15, so the angle is -0.3 pi.
    auto P = [&](int a) {
        const auto& x = p.f.pos[static_cast<std::size_t>(a - 1)];
        const double ph = -2.0 * std::numbers::pi * (x[0] * p.f.kpvec[0] + x[1] * p.f.kpvec[1] + x[2] * p.f.kpvec[2]);
        return cplx(std::cos(ph), std::sin(ph));
    };
    // Inverse of ibas: the atom and lm behind each of the five matrix rows.
    const int atom[5] = {1, 1, 1, 1, 2}, lm[5] = {1, 2, 3, 4, 1};
    std::vector<cplx> r1(static_cast<std::size_t>(sums->record_values())), r2(r1);
    sums->read(1, r1);
    sums->read(2, r2);
    for (int x = 0; x < 5; ++x) {
        const cplx gx2 = p.h2(lm[x], atom[x], 1, 1, 1) * P(atom[x]), gx1 = p.h1(lm[x], atom[x], 1, 1, 1) * P(atom[x]);
        for (int y = 0; y < 5; ++y) {
            const cplx gy2 = p.h2(lm[y], atom[y], 1, 1, 1) * P(atom[y]), gy1 = p.h1(lm[y], atom[y], 1, 1, 1) * P(atom[y]);
            // The row function is the conjugated one, and record 1 is built from h2 while record 2
            // is built from h1. Complex random coefficients make a swapped conjugate or table show
            // up.
            EXPECT_NEAR(std::abs(r1[static_cast<std::size_t>(y + 5 * x)] - c * gx2 * std::conj(gy2)), 0.0, 1e-13);
            EXPECT_NEAR(std::abs(r2[static_cast<std::size_t>(y + 5 * x)] - d * gx1 * std::conj(gy1)), 0.0, 1e-13);
        }
        // The couplings follow the 25 matrix values, five per column t = 0, 1, 2. The conjugate
        // falls on the plane wave in record 1 but on the basis head in record 2.
        for (int t = 0; t <= 2; ++t) {
            EXPECT_NEAR(std::abs(r1[static_cast<std::size_t>(25 + x + 5 * t)] - c * gx2 * std::conj(p.f2(t, 1, 1))), 0.0, 1e-13);
            EXPECT_NEAR(std::abs(r2[static_cast<std::size_t>(25 + x + 5 * t)] - d * p.f1(t, 1, 1) * std::conj(gx1)), 0.0, 1e-13);
        }
    }
    struct Row {
        const char* what;
        int mode;
        bool taylor;
    };
    for (const Row& row : {Row{"rstart", 2, true}, Row{"epimat", 5, true}, Row{"Taylor key off", 1, false}}) {
        auto zero = PHN_SUMFILE(p.s, p.f, engine::testing::unique_temp_path("phn_sum2").string(), nullptr);
        // A copy, so that switching the key off for one row leaves p.f as it was for the next.
        auto f = p.f;
        f.taylor = row.taylor;
        // All three bands are in the window with non-zero weights, so zero records can only come
        // from the skip itself.
        auto in = p.input(1, 3);
        in.mode = row.mode;
        PHN_SUMKQ(p.s, f, in, *zero);
        for (int rec = 1; rec <= 2; ++rec) {
            zero->read(rec, r1);
            for (cplx v : r1) ASSERT_EQ(v, cplx()) << row.what;
        }
    }
    // The same one-band window that is accepted above has to stop the run once the panel is 2.
    auto later = p.input(1, 1);
    later.ipan = 2;
    const auto out = engine::testing::run_until_stop([&] { PHN_SUMKQ(p.s, p.f, later, *sums); });
    EXPECT_EQ(out.message, "<DELTOS>: Error in empty bands for ipan>1");
}

}  // namespace
}  // namespace phonons
