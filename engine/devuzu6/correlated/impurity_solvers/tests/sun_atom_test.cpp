// The Boltzmann probabilities of the SU(N) atom against the direct
// exponentials of the shell energies E(n) = sum_{m<n} (mu0 + a(m)).

#include "impurity_solvers/hubbard1.h"

#include "engine/testing/run_until_stop.h"
#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

// Binomial coefficient from factorials, tgamma(n + 1) = n!, so the expected values do not lean on
// the binomial_table handed to the solver; choose(4, 2) = 24 / (2 * 2) = 6.
double choose(int n, int k) { return std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0)); }

TEST(SunAtom, ProbabilitiesAreTheNormalisedBoltzmannFactorsOfTheShells) {
    struct Case {
        const char* what;
        std::vector<double> a;
        double mu0, temp;
    };
    const Case cases[] = {
        {"particle-hole symmetric, N = 4", {-1.5, -0.5, 0.5, 1.5, 2.5}, 0.0, 0.3},
        {"every electron costs, N = 3", {0.0, 0.2, 0.4, 0.6}, 0.5, 0.4},
        {"no electron costs, N = 3", {0.0, 0.1, 0.2, 0.3}, -2.0, 0.5},
        {"one spin-orbital", {0.7, 0.0}, -0.2, 0.1},
        {"empty shell only, N = 0", {0.3}, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry of a per shell 0..N, so a single entry means N = 0.
        const int N = static_cast<int>(c.a.size()) - 1;
        std::vector<double> p;
        SUNATM_PROB(N, c.a, c.mu0, c.temp, numlib::binomial_table(N), p);
        ASSERT_EQ(p.size(), c.a.size());
        std::vector<double> boltzmann(c.a.size());
        double e = 0.0, z = 0.0;
        for (int n = 0; n <= N; ++n) {
            // e is E(n) here because mu0 + a(n) is added only after use; a(N) therefore never
            // reaches a compared value. For one spin-orbital E(1) = -0.2 + 0.7 = 0.5, a factor
            // exp(-5). p is per state, hence the state count in z alone.
            boltzmann[static_cast<std::size_t>(n)] = std::exp(-e / c.temp);
            z += choose(N, n) * boltzmann[static_cast<std::size_t>(n)];
            e += c.mu0 + c.a[static_cast<std::size_t>(n)];
        }
        for (int n = 0; n <= N; ++n)
            EXPECT_NEAR(p[static_cast<std::size_t>(n)], boltzmann[static_cast<std::size_t>(n)] / z, 1e-13) << n;
        // Any case with mu0 = 0 must have E(n) = E(N - n); the first gives 0, -1.5, -2, -1.5, 0.
        if (c.mu0 == 0.0) {
            for (int n = 0; n <= N; ++n)
                EXPECT_NEAR(p[static_cast<std::size_t>(n)], p[static_cast<std::size_t>(N - n)], 1e-15) << n;
        }
    }
}

TEST(SunAtom, ClippedRatiosAndAFailedSumRule) {
    // At T = 0.001 the half-filled pair's ratios are exp(-500) in truth; each
    // is clipped to exp(-60).
    std::vector<double> p;
    SUNATM_PROB(2, std::vector<double>{-0.5, 0.5, 1.5}, 0.0, 0.001, numlib::binomial_table(2), p);
    // The tolerance is relative: exp(-60) is about 9e-27, so a plain 1e-12 would also accept zero.
    EXPECT_NEAR(p[0] / p[1], std::exp(-60.0), 1e-12 * std::exp(-60.0));
    EXPECT_NEAR(p[2] / p[1], std::exp(-60.0), 1e-12 * std::exp(-60.0));

    // The NaN is a(1), which enters E(2) alone.
    const auto stop = engine::testing::run_until_stop(
        [&] { SUNATM_PROB(2, std::vector<double>{0.0, std::nan(""), 0.0}, 0.0, 0.1, numlib::binomial_table(2), p); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "Wrong sum rule in <Xhub>");
}

}  // namespace
}  // namespace devuzu6
