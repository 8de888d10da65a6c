// The relativistic coefficient matrix of a shell against sympy's
// Clebsch-Gordan coefficients, and the spin-orbit operator it diagonalises.
#include "impurity_model/relativistic_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

struct ClebschGordanEntry {
    int l, row, col;
    double value;
};
#include "clebsch_gordan_reference.inc"

TEST(RelativisticMatrix, EntriesAreTheClebschGordanCoefficients) {
    for (int l = 0; l <= 3; ++l) {
        const int n = 4 * l + 2;
        std::vector<double> want(static_cast<std::size_t>(n * n), 0.0);
        for (const auto& e : kClebschGordan)
            if (e.l == l) want[static_cast<std::size_t>((e.row - 1) + n * (e.col - 1))] = e.value;
        const auto q = IMP_JMJMAT(l), qt = IMP_JMJMAT_T(l);
        ASSERT_EQ(q.size(), want.size());
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
                EXPECT_NEAR(q[static_cast<std::size_t>((r - 1) + n * (c - 1))], want[static_cast<std::size_t>((r - 1) + n * (c - 1))], 1e-15)
                    << "l " << l << " row " << r << " column " << c;
                EXPECT_EQ(qt[static_cast<std::size_t>((c - 1) + n * (r - 1))], q[static_cast<std::size_t>((r - 1) + n * (c - 1))]);
            }
    }
}

// Q (l.s) Q^T = diag(-(l+1)/2 for the 2l states of j = l - 1/2, l/2 for the
// 2l + 2 states of j = l + 1/2), with l.s = lz sz + (l+ s- + l- s+)/2 built
// on the spin-orbitals.
TEST(RelativisticMatrix, DiagonalisesTheSpinOrbitOperator) {
    for (int l = 0; l <= 3; ++l) {
        const int n = 4 * l + 2, nl = 2 * l + 1;
        auto up = [&](int m) { return m + l; };
        auto down = [&](int m) { return nl + m + l; };
        std::vector<double> ls(static_cast<std::size_t>(n * n), 0.0);
        auto at = [&](std::vector<double>& a, int r, int c) -> double& { return a[static_cast<std::size_t>(r + n * c)]; };
        for (int m = -l; m <= l; ++m) {
            at(ls, up(m), up(m)) = 0.5 * m;
            at(ls, down(m), down(m)) = -0.5 * m;
            // <m+1, down| l+ s- |m, up> = sqrt((l-m)(l+m+1)), and its transpose.
            if (m < l) {
                const double lp = std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
                at(ls, down(m + 1), up(m)) = 0.5 * lp;
                at(ls, up(m), down(m + 1)) = 0.5 * lp;
            }
        }
        auto q = IMP_JMJMAT(l);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                double sum = 0.0;
                for (int c = 0; c < n; ++c)
                    for (int d = 0; d < n; ++d) sum += at(q, a, c) * at(ls, c, d) * at(q, b, d);
                const double want = a != b ? 0.0 : a < 2 * l ? -0.5 * (l + 1) : 0.5 * l;
                EXPECT_NEAR(sum, want, 1e-14) << "l " << l << " " << a << "," << b;
            }
    }
}

}  // namespace
}  // namespace devuzu6
