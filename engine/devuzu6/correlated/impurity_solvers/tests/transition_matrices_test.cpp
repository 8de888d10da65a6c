// The two matrices over the transitions k -> k+1 of the SU(N) atom against
// closed forms: the coupling vanishes for binomial values (the transitions'
// own counts), it is tridiagonal with the written-out diagonal, and its
// weighted columns are symmetric and sum to zero; the weight floor, the
// limits q = 0 and q = 1 and one transition.

#include "impurity_solvers/sun_atom.h"

#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

double choose(int n, int k) {
    double c = 1.0;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// Probabilities of one state per shell, normalised with the state counts.
std::vector<double> probabilities(int n) {
    std::vector<double> p(static_cast<std::size_t>(n + 1));
    double sum = 0.0;
    for (int k = 0; k <= n; ++k) {
        p[static_cast<std::size_t>(k)] = 0.3 + 0.1 * k * k;
        sum += choose(n, k) * p[static_cast<std::size_t>(k)];
    }
    for (double& x : p) x /= sum;
    return p;
}

double weight(int n, const std::vector<double>& p, int k) {
    return choose(n - 1, k) * (p[static_cast<std::size_t>(k)] + p[static_cast<std::size_t>(k + 1)]);
}

std::vector<cplx> tmat(int n, double q, const std::vector<double>& p, const std::vector<double>& v) {
    std::vector<cplx> t(static_cast<std::size_t>(n * n), cplx(7.0, 7.0));
    SUNATM_TMAT(n, q, numlib::binomial_table(n), p, v, t);
    return t;
}

cplx at(const std::vector<cplx>& m, int n, int j, int i) { return m[static_cast<std::size_t>(j + n * i)]; }

TEST(TransitionMatrices, CouplingVanishesForBinomialValues) {
    // c(k) = (k+1) v(k+1) - (N-1-k) v(k) = 0 when v(k) = binom(N-1, k) * const.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("N = " + std::to_string(n));
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = 2.5 * choose(n - 1, k);
        for (const cplx x : tmat(n, 0.2, probabilities(n), v)) EXPECT_LT(std::abs(x), 1e-12);
    }
    // N = 2 with v(0) = v(1): c(0) = 0.
    for (const cplx x : tmat(2, 0.4, probabilities(2), {0.7, 0.7})) EXPECT_EQ(x, cplx(0.0));
}

TEST(TransitionMatrices, CouplingIsTridiagonalSymmetricAndSumsToZeroOnceWeighted) {
    const double q = 0.3;
    for (int n : {2, 3, 5}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        const std::vector<double> p = probabilities(n);
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = 0.4 + 0.9 * k - 0.15 * k * k;
        auto vv = [&](int k) { return k < 0 || k >= n ? 0.0 : v[static_cast<std::size_t>(k)]; };
        const std::vector<cplx> t = tmat(n, q, p, v);
        for (int i = 0; i < n; ++i) {
            double column = 0.0;
            for (int j = 0; j < n; ++j) {
                const cplx x = at(t, n, j, i);
                EXPECT_EQ(x.imag(), 0.0);
                // Undo the row weight: the plain coupling.
                const double plain = x.real() * weight(n, p, j) / (1.0 - q);
                const double mirror = at(t, n, i, j).real() * weight(n, p, i) / (1.0 - q);
                EXPECT_NEAR(plain, mirror, 1e-13) << j << "," << i;
                column += plain;
                if (std::abs(i - j) > 1) {
                    EXPECT_EQ(x, cplx(0.0));
                }
                if (i == j) {
                    // -(i+1) v(i+1) + (N-1-i) v(i) - i v(i) + (N-i) v(i-1), zero terms beyond the ends.
                    const double d = (i + 1 < n ? -(i + 1) * vv(i + 1) + (n - 1 - i) * vv(i) : 0.0) +
                                     (i >= 1 ? -i * vv(i) + (n - i) * vv(i - 1) : 0.0);
                    EXPECT_NEAR(plain, d, 1e-13) << i;
                }
            }
            EXPECT_NEAR(column, 0.0, 1e-13) << "column " << i;
        }
    }
}

TEST(TransitionMatrices, LimitsAndTheWeightFloor) {
    // One transition: no neighbour, T = 0; D = q (e1 - e0 - a + z1 + z2) + (1 - q) z1 (P(0) + P(1)).
    const cplx z1(0.3, -0.8), z2(-0.1, 0.25);
    EXPECT_EQ(tmat(1, 0.4, {0.2, 0.8}, {3.0})[0], cplx(0.0));
    std::vector<cplx> d(1);
    SUNATM_DMAT(1, 0.4, std::vector<double>{0.6}, 0.2, 1.1, numlib::binomial_table(1), std::vector<double>{0.2, 0.8}, z1,
                z2, d);
    EXPECT_LT(std::abs(d[0] - (0.4 * (1.1 - 0.2 - 0.6 + z1 + z2) + 0.6 * z1 * 1.0)), 1e-15);

    // q = 1: T vanishes, D is diagonal; q = 0: D has the column value z1 w(i) in every row.
    const int n = 4;
    const std::vector<double> p = probabilities(n), a = {-1.5, -0.5, 0.5, 1.5, 2.5};
    for (const cplx x : tmat(n, 1.0, p, {0.1, 0.5, 0.2, 0.9})) EXPECT_EQ(x, cplx(0.0));
    for (double q : {1.0, 0.0}) {
        std::vector<cplx> m(static_cast<std::size_t>(n * n), cplx(9.0));
        SUNATM_DMAT(n, q, a, 0.2, 1.1, numlib::binomial_table(n), p, z1, z2, m);
        double weights = 0.0;
        for (int i = 0; i < n; ++i) {
            weights += weight(n, p, i);
            for (int j = 0; j < n; ++j) {
                const cplx want = q == 1.0 ? (i == j ? 1.1 - 0.2 - a[static_cast<std::size_t>(j)] + z1 + z2 : cplx(0.0))
                                           : z1 * weight(n, p, i);
                EXPECT_LT(std::abs(at(m, n, j, i) - want), 1e-15) << "q = " << q << ", " << j << "," << i;
            }
        }
        // Pascal's rule: the weights of normalised probabilities add up to 1.
        EXPECT_NEAR(weights, 1.0, 1e-14);
    }

    // A transition of zero weight (P(1) = P(2) = 0) is divided by 1e-14, not by zero.
    const std::vector<double> holes = {0.5, 0.0, 0.0, 0.5 / 3.0};
    const std::vector<cplx> t = tmat(3, 0.0, holes, {1.0, 0.0, 1.0});
    // c(0) = -2 v(0) = -2, c(1) = 2 v(2) = 2: row 1 holds -2, 0, 2 before the weight.
    EXPECT_NEAR(at(t, 3, 1, 0).real(), -2.0 / 1e-14, 1e-14 / 1e-14);
    EXPECT_EQ(at(t, 3, 1, 1).real(), 0.0);
    EXPECT_NEAR(at(t, 3, 1, 2).real(), 2.0 / 1e-14, 1e-14 / 1e-14);
    EXPECT_NEAR(at(t, 3, 0, 0).real(), 2.0 / 0.5, 1e-14);
}

}  // namespace
}  // namespace devuzu6
