// Small Gaussian-elimination solvers and the determinant.

#include "numlib/dense_solvers.h"

#include "matrix_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using numlib_test::cplx;

// The solution comes back in the right-hand side vector, and ks tells the outcome: 0 for solved, 1
// for a singular matrix. The table covers both, then a separate call looks at b after a singular
// exit.
TEST(LibSimq, SolvesAndReportsSingularSystems) {
    // The order is not stored: it is taken from b.size(), so the empty row calls the solver with
    // order 0 and expects ks 0.
    struct Case {
        const char* name;
        std::vector<double> a;  // column-major
        std::vector<double> b;
        int ks;
        std::vector<double> x;  // when ks == 0
    };
    // Matrices read down the columns. In the permutation row the equations are x[1] = 3, x[2] = 1
    // and x[0] = 2, hence {2, 3, 1}.
    const Case cases[] = {
        {"order 1", {4.0}, {2.0}, 0, {0.5}},
        {"order 1 singular", {0.0}, {2.0}, 1, {}},
        // Equal moduli keep the upper row as pivot.
        {"equal moduli", {1, 1, 1, -1}, {2, 0}, 0, {1, 1}},
        // A cyclic permutation: every step exchanges rows.
        {"permutation", {0, 0, 1, 1, 0, 0, 0, 1, 0}, {3, 1, 2}, 0, {2, 3, 1}},
        {"zero first column", {0, 0, 1, 2}, {1, 1}, 1, {}},
        {"dependent columns", {1, 2, 3, 2, 4, 6, 0, 1, 1}, {1, 1, 1}, 1, {}},
        {"empty", {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> a = c.a, b = c.b;
        // -1 is neither expected code, so a call that leaves ks unset fails.
        int ks = -1;
        numlib::LIB_SIMQ(a, b, static_cast<int>(c.b.size()), ks);
        EXPECT_EQ(ks, c.ks) << c.name;
        if (c.ks == 0) {
            for (std::size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(b[i], c.x[i], 1e-15) << c.name;
        }
    }
    // A zero first column is found before anything is exchanged.
    std::vector<double> a = {0, 0, 1, 2}, b = {5, 6};
    int ks = 0;
    numlib::LIB_SIMQ(a, b, 2, ks);
    // The two entries differ, so a row exchange would show up as {6, 5}.
    EXPECT_EQ(b, (std::vector<double>{5, 6}));
}

TEST(LibSimq, ResidualOfARandomSystem) {
    const std::size_t n = 12;
    const auto m = numlib_test::random_matrix(n, 8u);
    std::vector<double> a(n * n), x_true(n), b(n, 0.0);
    for (std::size_t k = 0; k < n * n; ++k) a[k] = m[k].real();
    for (std::size_t i = 0; i < n; ++i) x_true[i] = 1.0 + static_cast<double>(i);
    // The right-hand side is built from a known solution, 1 to 12, before the call replaces b with
    // the computed one.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) b[i] += a[i + j * n] * x_true[j];
    int ks = -1;
    numlib::LIB_SIMQ(a, b, static_cast<int>(n), ks);
    ASSERT_EQ(ks, 0);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(b[i], x_true[i], 1e-11);
}

TEST(LibCsimq, ComplexSystemsAndAZeroComplexPivot) {
    const cplx i{0.0, 1.0};
    // [[i, 1], [0, 2]] x = [2 i, 2 i] -> x = (1, i).
    std::vector<cplx> a = {i, 0.0, 1.0, 2.0}, b = {2.0 * i, 2.0 * i};
    int ks = -1;
    numlib::LIB_CSIMQ(a, b, 2, ks);
    ASSERT_EQ(ks, 0);
    EXPECT_NEAR(std::abs(b[0] - 1.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(b[1] - i), 0.0, 1e-15);

    // Only the first column is zero; the second holds 1 and i. ks is 0 from the solve above, so
    // the 1 must come from this call.
    std::vector<cplx> zero = {0.0, 0.0, 1.0, i}, rhs = {1.0, 1.0};
    numlib::LIB_CSIMQ(zero, rhs, 2, ks);
    EXPECT_EQ(ks, 1);

    const std::size_t n = 9;
    auto m = numlib_test::random_matrix(n, 12u);
    std::vector<cplx> x_true(n), c(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) x_true[k] = cplx(1.0, -static_cast<double>(k));
    // m goes to the solver without a copy, so the product has to be formed first.
    for (std::size_t col = 0; col < n; ++col)
        for (std::size_t row = 0; row < n; ++row) c[row] += m[row + col * n] * x_true[col];
    numlib::LIB_CSIMQ(m, c, static_cast<int>(n), ks);
    ASSERT_EQ(ks, 0);
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(std::abs(c[k] - x_true[k]), 0.0, 1e-11);
}

TEST(LibDet, DeterminantsOfKnownMatrices) {
    // lda is the stride between columns and n the order. In the padded row, stride 3 gives 1 * 4 -
    // 2 * 3 = -2, while stride 2 would pull in a 99.
    struct Case {
        const char* name;
        int lda, n;
        std::vector<double> a;
        double det;
    };
    const Case cases[] = {
        // fcc primitive vectors (a = 2): the cell volume a^3 / 4.
        {"fcc cell", 3, 3, {0, 1, 1, 1, 0, 1, 1, 1, 0}, 2.0},
        // A left-handed set of lattice vectors: the signed volume is negative.
        {"left-handed", 3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}, -1.0},
        {"two equal rows", 3, 3, {1, 1, 7, 2, 2, 8, 3, 3, 10}, 0.0},
        {"zero row", 2, 2, {0, 1, 0, 2}, 0.0},
        // Leading dimension 3 for a 2 x 2 matrix: the third row is padding.
        {"padded", 3, 2, {1, 3, 99, 2, 4, 99}, -2.0},
    };
    for (const Case& c : cases) {
        std::vector<double> a = c.a;
        // No row expects 123, so an unwritten result fails even where the determinant is 0.
        double det = 123.0;
        numlib::LIB_DET(a, c.lda, c.n, det);
        EXPECT_NEAR(det, c.det, 1e-14) << c.name;
    }
}

}  // namespace
