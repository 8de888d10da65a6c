// The SU(N) atom's weighted resolvent against the closed-form inverses of
// one and two transitions.

#include "impurity_solvers/sun_atom.h"

#include "engine/testing/run_until_stop.h"
#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

TEST(WeightedResolvent, OneTransitionIsTheCubedWeightOverTheDenominator) {
    const cplx z(0.3, 0.7), h(0.1, -0.2);
    const std::vector<double> e = {0.4}, p = {0.25, 0.5};
    std::vector<cplx> v(1);
    SUNATM_VMAT(1, z, e, -0.1, numlib::binomial_table(1), p, std::vector<cplx>{h}, v);
    const double w = 0.75;
    EXPECT_LT(std::abs(v[0] - w * w * w / (z - h - 0.4 + 0.1)), 1e-15);
}

// Two transitions of an atom with N = 2: weights P0 + P1 and P1 + P2 (both
// binom(1, j) = 1); the 2 x 2 inverse by its adjugate.  V carries w(j)^2
// and w(i) once, so it is not symmetric although h is.
TEST(WeightedResolvent, TwoTransitionsWeighTheirColumnsTwiceAndTheirRowsOnce) {
    const cplx z(-0.2, 0.5);
    const std::vector<double> e = {-0.5, 0.5}, p = {0.1, 0.3, 0.3};
    const double mu = 0.05;
    const std::vector<cplx> h = {cplx(0.2, -0.1), cplx(0.05, 0.02), cplx(0.05, 0.02), cplx(-0.1, -0.3)};
    std::vector<cplx> v(4);
    SUNATM_VMAT(2, z, e, mu, numlib::binomial_table(2), p, h, v);
    const cplx a11 = z - h[0] - (e[0] + mu), a22 = z - h[3] - (e[1] + mu), a12 = -h[2], a21 = -h[1];
    const cplx det = a11 * a22 - a12 * a21;
    const cplx g[2][2] = {{a22 / det, -a12 / det}, {-a21 / det, a11 / det}};
    const double w[2] = {0.4, 0.6};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_LT(std::abs(v[static_cast<std::size_t>(i + 2 * j)] - w[i] * w[j] * w[j] * g[i][j]), 1e-14) << i << j;
    EXPECT_GT(std::abs(v[2] - v[1]), 1e-3);

    // No probability: every weight and so V vanish.
    SUNATM_VMAT(2, z, e, mu, numlib::binomial_table(2), std::vector<double>(3, 0.0), h, v);
    for (const cplx& x : v) EXPECT_EQ(x, cplx{});
}

TEST(WeightedResolvent, ASingularMatrixStopsTheRun) {
    std::vector<cplx> v(1);
    // z - h - e - mu = 0 exactly.
    const auto stop = engine::testing::run_until_stop([&] {
        SUNATM_VMAT(1, cplx(0.5, 0.0), std::vector<double>{0.25}, 0.25, numlib::binomial_table(1), std::vector<double>{0.5, 0.5},
                    std::vector<cplx>{cplx(0.0, 0.0)}, v);
    });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "<SUNATM_VMAT>: Inversion error");
}

}  // namespace
}  // namespace devuzu6
