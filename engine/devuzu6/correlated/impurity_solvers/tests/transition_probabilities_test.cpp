// Configuration probabilities from the transitions' Matsubara Green
// functions: the Boltzmann probabilities of the atom are their fixed point,
// an empty mesh keeps the pair halves, and a vanishing sum rule stops; the
// transitions' shares of the hybridisation energy.

#include "impurity_solvers/hubbard1.h"
#include "impurity_solvers/sun_atom.h"

#include "engine/testing/run_until_stop.h"
#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// The atom's own Green functions w(k) / (i w - mu0 - a(k)) with its own
// Boltzmann probabilities give those probabilities back; the tail of the
// finite mesh, eps / (2 pi^2 T M), is below 1e-5.
TEST(TransitionProbabilities, TheAtomsBoltzmannProbabilitiesAreTheirFixedPoint) {
    struct Case {
        int n;
        double upar, eps, temp;
    };
    for (const Case c : {Case{2, 1.0, -0.5, 0.2}, Case{3, 0.8, -0.6, 0.3}, Case{4, 0.5, -0.4, 0.25}}) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        const int N = c.n, M = 100000;
        const std::vector<double> b = numlib::binomial_table(N);
        const double mid = (N - 1) / 2.0, mu0 = c.eps + c.upar * mid;
        std::vector<double> a(static_cast<std::size_t>(N + 1));
        for (int k = 0; k <= N; ++k) a[static_cast<std::size_t>(k)] = c.upar * (k - mid);
        std::vector<double> p;
        SUNATM_PROB(N, a, mu0, c.temp, b, p);

        std::vector<double> omega(M + 1), s(M + 1, 1.0);
        for (int m = 0; m <= M; ++m) omega[static_cast<std::size_t>(m)] = (2 * m + 1) * std::numbers::pi * c.temp;
        std::vector<cplx> g(static_cast<std::size_t>((M + 1) * N));
        for (int k = 0; k < N; ++k) {
            const double w = b[static_cast<std::size_t>(k + (N + 1) * (N - 1))] *
                             (p[static_cast<std::size_t>(k)] + p[static_cast<std::size_t>(k + 1)]);
            for (int m = 0; m <= M; ++m)
                g[static_cast<std::size_t>(m + (M + 1) * k)] =
                    w / (cplx(0.0, omega[static_cast<std::size_t>(m)]) - mu0 - a[static_cast<std::size_t>(k)]);
        }
        std::vector<double> two(p.size()), one = p;
        Xhub(N, M, omega, s, a, mu0, c.temp, b, p, two, g, g);
        SUNATM_XHUB(N, M, omega, s, a, mu0, c.temp, b, one, g);
        for (int k = 0; k <= N; ++k) {
            EXPECT_NEAR(two[static_cast<std::size_t>(k)], p[static_cast<std::size_t>(k)], 1e-5) << k;
            EXPECT_NEAR(one[static_cast<std::size_t>(k)], two[static_cast<std::size_t>(k)], 1e-14) << k;
        }
    }
}

// Without mesh points each transition gives both its shells half its pair.
TEST(TransitionProbabilities, AnEmptyMeshAveragesTheNeighbouringPairs) {
    const std::vector<double> b = numlib::binomial_table(2), none;
    const std::vector<cplx> nog;
    std::vector<double> p = {0.1, 0.2, 0.5};
    const double q0 = (0.1 + 0.2) / 2, q1 = (0.1 + 2 * 0.2 + 0.5) / 4, q2 = (0.2 + 0.5) / 2;
    const double sum = q0 + 2 * q1 + q2;
    Xhub(2, -1, none, none, std::vector<double>{0.3, 0.7}, 0.1, 0.05, b, p, p, nog, nog);  // in place
    EXPECT_NEAR(p[0], q0 / sum, 1e-15);
    EXPECT_NEAR(p[1], q1 / sum, 1e-15);
    EXPECT_NEAR(p[2], q2 / sum, 1e-15);
}

TEST(TransitionProbabilities, AVanishingSumRuleStopsWithEachFormsText) {
    const std::vector<double> b = numlib::binomial_table(1), none;
    const std::vector<cplx> nog;
    std::vector<double> zero = {0.0, 0.0}, out(2);
    auto stop = engine::testing::run_until_stop(
        [&] { Xhub(1, -1, none, none, std::vector<double>{0.0}, 0.0, 0.1, b, zero, out, nog, nog); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "Wrong sum rule in <Xhub>");
    stop = engine::testing::run_until_stop(
        [&] { SUNATM_XHUB(1, -1, none, none, std::vector<double>{0.0}, 0.0, 0.1, b, zero, nog); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "Wrong sumrule in <Xhub>");
}

// Shares of the hybridisation energy: D from the sums by hand, the shares
// D w(k), summing to D for normalised probabilities (Pascal's rule).
TEST(TransitionProbabilities, HybridisationSharesFollowTheTransitionWeights) {
    const int N = 3, M = 1;
    const std::vector<double> b = numlib::binomial_table(N), s = {1.0, 0.5}, p = {0.05, 0.15, 0.1, 0.05};
    const std::vector<cplx> delta = {cplx(0.0, -0.3), cplx(0.1, -0.2)};
    std::vector<cplx> ga(static_cast<std::size_t>((M + 1) * N)), gb(ga.size());
    double sum = 0.0;
    for (int k = 0; k < N; ++k)
        for (int m = 0; m <= M; ++m) {
            const std::size_t i = static_cast<std::size_t>(m + (M + 1) * k);
            ga[i] = cplx(0.1 * k, -0.4 - 0.1 * m);
            gb[i] = cplx(-0.05, -0.2 * (k + 1));
            sum += s[static_cast<std::size_t>(m)] * ((ga[i] + gb[i]) * delta[static_cast<std::size_t>(m)]).real();
        }
    const double T = 0.1, d = -T * sum;
    std::vector<double> y(N + 1, -9.0);
    Yhub(N, M, s, T, b, p, y, ga, gb, delta);
    const double w[3] = {1 * (0.05 + 0.15), 2 * (0.15 + 0.1), 1 * (0.1 + 0.05)};
    double total = 0.0;
    for (int k = 0; k < N; ++k) {
        EXPECT_NEAR(y[static_cast<std::size_t>(k)], d * w[k], 1e-15) << k;
        total += y[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(y[N], 0.0);
    double norm = 0.0;
    for (int n = 0; n <= N; ++n) norm += b[static_cast<std::size_t>(n + (N + 1) * N)] * p[static_cast<std::size_t>(n)];
    EXPECT_NEAR(total, d * norm, 1e-15);

    // No hybridisation, no shares.
    Yhub(N, M, s, T, b, p, y, ga, gb, std::vector<cplx>(2));
    for (const double v : y) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace devuzu6
