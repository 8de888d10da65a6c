// The three kernel families against results that do not come from them: the
// Hubbard atom in closed form (exact at any L), the free problem (G = G0),
// and the Trotter-discretised bath impurity summed over every field
// configuration (reference/hirsch_fye_reference.py, which also holds the
// exact diagonalisation of the continuum problem).  Stochastic checks use the
// families' fixed starting streams and 3-sigma bounds from independent batches.

#include "hirsch_fye/kernels.h"
#include "hirsch_fye/random.h"

#include "engine/run_stop.h"
#include "engine/work_poll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace hirsch_fye {
namespace {

const Family kFamilies[] = {Family::nondiagonal, Family::diagonal, Family::first_variant};
const char* name(Family f) {
    return f == Family::nondiagonal ? "non-diagonal" : f == Family::diagonal ? "diagonal" : "first variant";
}

// Big-matrix G0 (index (l-1) M + a) of M flavours that share the
// translation-invariant g0(tau_k), k = 0..L-1, antiperiodic beyond beta.
std::vector<double> big_g0(int L, int M, const std::vector<double>& g0) {
    const int N = L * M;
    std::vector<double> G(static_cast<size_t>(N * N), 0.0);
    for (int q = 0; q < L; ++q)
        for (int p = 0; p < L; ++p)
            for (int a = 0; a < M; ++a)
                G[static_cast<size_t>((q * M + a) * N + p * M + a)] =
                    p >= q ? g0[static_cast<size_t>(p - q)] : -g0[static_cast<size_t>(p - q + L)];
    return G;
}

struct KernelRun {
    std::vector<double> G, D, Q;
    double sign = 0.0;
};

KernelRun run_family(Family f, int L, int M, const std::vector<double>& G0in, double beta, const std::vector<double>& U,
               int nwup, int nswp, int interval = 1) {
    const int N = L * M;
    KernelRun r;
    r.G.assign(static_cast<size_t>(N * N), 0.0);
    r.D.assign(static_cast<size_t>(M * M), 0.0);
    r.Q = r.D;
    std::vector<double> G0 = G0in, h(static_cast<size_t>(M), 0.0), X(static_cast<size_t>(M * M * M * M));
    static std::int32_t seeds[3] = {kFirstSeed, kFirstSeed, kFirstSeed};  // one stream per family, continued
    std::int32_t& s = seeds[static_cast<int>(f)];
    switch (f) {
        case Family::nondiagonal:
            QMC_HFNDIAG(L, M, N, nwup, nswp, interval, s, beta, U, h, G0, r.G, r.D, r.Q, false, X);
            r.sign = 1.0;
            break;
        case Family::diagonal:
            QMC_HFDIAG(L, M, N, nwup, nswp, interval, s, beta, U, h, G0, r.G, r.D, r.Q, false, X);
            r.sign = 1.0;
            break;
        case Family::first_variant:
            QMC_HFZUN(L, M, N, nwup, nswp, interval, s, beta, U, G0, r.sign, r.G, r.D, r.Q);
            break;
    }
    return r;
}

// Mean and standard error of batch values.
struct Stat {
    double mean = 0.0, error = 0.0;
};
Stat stat(const std::vector<double>& x) {
    Stat s;
    for (double v : x) s.mean += v;
    s.mean /= static_cast<double>(x.size());
    double var = 0.0;
    for (double v : x) var += (v - s.mean) * (v - s.mean);
    s.error = std::sqrt(var / static_cast<double>(x.size() - 1) / static_cast<double>(x.size()));
    return s;
}

class Kernels : public ::testing::Test {
protected:
    void SetUp() override { engine::set_output(&log); }
    void TearDown() override { engine::set_output(nullptr); }
    std::ostringstream log;

    // Batches of two-flavour runs: double occupancy and g(tau_k) averaged over
    // both flavours, each within 3 sigma of the reference.
    void expect_two_flavour(Family f, int L, double beta, double u, const std::vector<double>& g0, double docc,
                            const std::vector<double>& gtau) {
        const int batches = 16;
        std::vector<double> d;
        std::vector<std::vector<double>> g(static_cast<size_t>(L));
        const std::vector<double> U = {0.0, u, u, 0.0};
        const std::vector<double> G0 = big_g0(L, 2, g0);
        for (int b = 0; b < batches; ++b) {
            const KernelRun r = run_family(f, L, 2, G0, beta, U, 100, 2400);
            d.push_back(r.Q[2]);
            std::vector<double> T(static_cast<size_t>(4 * L));
            QMC_HFNGTAU(2, L, r.G, T);
            for (int k = 0; k < L; ++k)
                g[static_cast<size_t>(k)].push_back(0.5 * (T[static_cast<size_t>(4 * k)] + T[static_cast<size_t>(4 * k + 3)]));
            EXPECT_NEAR(r.D[0], r.Q[0], 1e-12) << name(f);
            EXPECT_DOUBLE_EQ(r.sign, 1.0) << name(f);
        }
        const Stat sd = stat(d);
        EXPECT_GT(sd.error, 0.0) << name(f);
        EXPECT_LT(std::fabs(sd.mean - docc), 3 * sd.error) << name(f) << " docc " << sd.mean << " +- " << sd.error;
        for (int k = 0; k < L; ++k) {
            const Stat sg = stat(g[static_cast<size_t>(k)]);
            EXPECT_LT(std::fabs(sg.mean - gtau[static_cast<size_t>(k)]), 3 * sg.error + 1e-12)
                << name(f) << " g(tau_" << k << ") " << sg.mean << " +- " << sg.error;
        }
    }
};

TEST(Generator, FirstDrawsFromTheStartingState) {
    // reference/hirsch_fye_reference.py: the table starts at zeros.
    struct Case {
        Family f;
        double draws[3];
    };
    const Case cases[] = {
        {Family::nondiagonal, {0.6554163483485531, 0.20099518545185716, 0.8936223876466522}},
        {Family::diagonal, {0.6554163483485531, 0.20099518545185716, 0.8936223876466522}},
        {Family::first_variant, {0.6554164005380956, 0.20099520145671695, 0.8936224588040831}},
    };
    for (const Case& c : cases) {
        Ran2 gen = fresh_generator(c.f);
        std::int32_t seed = kFirstSeed;
        for (double d : c.draws) EXPECT_DOUBLE_EQ(gen.next(seed), d) << name(c.f);
        gen.next(seed), gen.next(seed), gen.next(seed);
        EXPECT_EQ(seed, 824598061) << name(c.f);
    }
}

// U = 0: lambda = 0, every ratio is 1 and every flip accepted; G stays G0.
TEST_F(Kernels, FreeProblemReturnsG0) {
    const int L = 6, M = 3;
    std::vector<double> g0(static_cast<size_t>(L));
    for (int k = 0; k < L; ++k) g0[static_cast<size_t>(k)] = 0.7 * std::exp(-0.4 * k);
    const std::vector<double> G0 = big_g0(L, M, g0), U(static_cast<size_t>(M * M), 0.0);
    for (Family f : kFamilies) {
        const KernelRun r = run_family(f, L, M, G0, 3.0, U, 5, 10);
        for (size_t e = 0; e < G0.size(); ++e) ASSERT_NEAR(r.G[e], G0[e], 1e-13) << name(f) << " entry " << e;
        for (int a = 0; a < M; ++a) EXPECT_NEAR(r.D[static_cast<size_t>(a * M + a)], 1.0 - g0[0], 1e-13) << name(f);
        EXPECT_DOUBLE_EQ(r.sign, 1.0) << name(f);
    }
}

// Hubbard atom at half filling (level -U/2 absorbed, g0 = 1/2): the auxiliary
// field decouples a term that commutes with the rest, so every L is exact.
TEST_F(Kernels, HubbardAtomIsExactAtAnyL) {
    const double beta = 2.0, u = 2.0;
    const double docc = 1.0 / (2.0 * (1.0 + std::exp(beta * u / 2)));
    for (const int L : {4, 7}) {
        std::vector<double> gtau(static_cast<size_t>(L));
        for (int k = 0; k < L; ++k) {
            const double t = k * beta / L;
            gtau[static_cast<size_t>(k)] = (std::exp(t * u / 2) + std::exp((beta - t) * u / 2)) / (2 + 2 * std::exp(beta * u / 2));
        }
        const std::vector<double> g0(static_cast<size_t>(L), 0.5);
        for (Family f : kFamilies) expect_two_flavour(f, L, beta, u, g0, docc, gtau);
    }
}

// Impurity with bath levels +-1, V = 0.5, U = 2, beta = 5 at half filling, L = 10:
// the Trotter sum over all 1024 field configurations gives docc 0.0740559
// (exact diagonalisation of the continuum problem: 0.0786545).
TEST_F(Kernels, BathImpurityMatchesTheExactTrotterSum) {
    const int L = 10;
    const std::vector<double> g0 = {0.500000000, 0.424151744, 0.383438063, 0.362108210, 0.351910385,
                                    0.348899394, 0.351910385, 0.362108210, 0.383438063, 0.424151744};
    const std::vector<double> gtau = {0.5000000, 0.3267903, 0.2412901, 0.1977123, 0.1767339,
                                      0.1704554, 0.1767339, 0.1977123, 0.2412901, 0.3267903};
    for (Family f : kFamilies) expect_two_flavour(f, L, 5.0, 2.0, g0, 0.0740559, gtau);
}

TEST_F(Kernels, RunsWithoutAResultAreFailures) {
    const int L = 4, M = 2;
    const std::vector<double> G0 = big_g0(L, M, std::vector<double>(static_cast<size_t>(L), 0.5));
    struct Case {
        const char* what;
        double u;
        int nswp, interval;
        const char* message;
    };
    const Case cases[] = {
        {"fewer sweeps than the interval", 1.0, 3, 5, "no measurement"},
        {"no sweeps", 1.0, 0, 1, "no measurement"},
        {"negative U", -1.0, 10, 1, "negative interaction U(1,2) = -1"},
        {"U past the exponential", 1e308, 10, 1, "interaction U(1,2) = 1e+308: exp(dtau U / 2) overflows"},
    };
    for (const Case& c : cases)
        for (Family f : kFamilies) {
            if (f == Family::first_variant && c.nswp > 0 && c.interval > c.nswp) continue;  // nsmp sweeps per measurement
            try {
                run_family(f, L, M, G0, 2.0, {0.0, c.u, c.u, 0.0}, 2, c.nswp, c.interval);
                ADD_FAILURE() << c.what << ": " << name(f) << " returned";
            } catch (const KernelFailure& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            }
        }
}

// The diagonal family drops G0's cross-flavour entries and leaves G0 in the
// flavour-block form.
TEST_F(Kernels, DiagonalFamilyKeepsSameFlavourEntries) {
    const int L = 4, M = 2, N = L * M;
    const std::vector<double> clean = big_g0(L, M, {0.5, 0.3, 0.2, 0.3});
    std::vector<double> mixed = clean;
    for (int q = 0; q < N; ++q)
        for (int p = 0; p < N; ++p)
            if (p % M != q % M) mixed[static_cast<size_t>(q * N + p)] = 0.01 * (p + 1) - 0.02 * q;
    std::vector<double> runs[2];
    int i = 0;
    const std::vector<double>* inputs[] = {&clean, &mixed};
    for (const std::vector<double>* g0 : inputs) {
        family_generator(Family::diagonal) = fresh_generator(Family::diagonal);
        std::vector<double> G0 = *g0, G(static_cast<size_t>(N * N)), D(4), Q(4), X(16), h(2, 0.0);
        std::int32_t seed = kFirstSeed;
        QMC_HFDIAG(L, M, N, 5, 20, 1, seed, 2.0, std::vector<double>{0.0, 1.5, 1.5, 0.0}, h, G0, G, D, Q, false, X);
        std::vector<double> blocked = clean;
        QMC_HFDBLOCKS(M, L, N, blocked);
        EXPECT_EQ(G0, blocked);
        for (int q = 0; q < N; ++q)
            for (int p = 0; p < N; ++p)
                if (p % M != q % M) {
                    EXPECT_EQ(G[static_cast<size_t>(q * N + p)], 0.0);
                }
        EXPECT_EQ(D[1], 0.0);
        runs[i++] = G;
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// The run's abort poll reaches the sweeps of every family, in the warm-up
// and in the measurements, and the stop it throws ends the kernel.  Last in
// the file: it moves the families' shared streams on.
TEST_F(Kernels, TheAbortPollReachesEverySweep) {
    const int L = 4, M = 2;
    const std::vector<double> G0 = big_g0(L, M, std::vector<double>(static_cast<size_t>(L), 0.5));
    const std::vector<double> U{0.0, 1.0, 1.0, 0.0};
    for (Family f : kFamilies) {
        for (const int stop_at : {3, 8}) {  // warm-up sweep 3, measurement sweep 3
            int polls = 0;
            engine::LongWorkPoll poll(
                [&] {
                    if (++polls == stop_at) throw engine::RunStop("Aborted.", engine::StopKind::aborted);
                },
                std::chrono::seconds(0));
            EXPECT_THROW(run_family(f, L, M, G0, 2.0, U, 5, 1000000), engine::RunStop) << name(f);
            EXPECT_EQ(polls, stop_at) << name(f);
        }
    }
}

}  // namespace
}  // namespace hirsch_fye
