// Factorials and the small complex block products.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "kernels/specfun.h"

using namespace kernels;

// For an even n the product runs over the odd numbers below it, so 6 gives 5 * 3 = 15 and not 6 *
// 4 * 2 = 48. Arguments of 1 and less give 1.
TEST(Factorials, DoubleFactorialAndTable) {
    const struct {
        int n;
        double value;
    } dfact[] = {{7, 105}, {6, 15}, {9, 945}, {3, 3}, {2, 1}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& c : dfact) EXPECT_EQ(LIB_DFACT(c.n), c.value) << c.n;

    // A table up to 6! needs seven elements, because 0! is stored first.
    std::vector<double> table(7, -1.0);
    LIB_FACTAB(table, 6);
    EXPECT_EQ(table, (std::vector<double>{1, 1, 2, 6, 24, 120, 720}));
    std::vector<double> one(1, -1.0);
    // A negative limit still writes 0! = 1, so one element is needed even then; a limit of 3 needs
    // four and throws.
    LIB_FACTAB(one, -2);
    EXPECT_EQ(one[0], 1.0);
    EXPECT_THROW(LIB_FACTAB(one, 3), std::invalid_argument);
}

TEST(BlockProducts, MatchTheDefinitionAndAllowAliasing) {
    const int l = 2, n = 5;
    std::vector<Complex> a(n * n), b(n * n);
    for (int k = 0; k < n * n; ++k) {
        a[k] = Complex(0.1 * k - 1.0, 0.03 * k * k - 0.5);
        b[k] = Complex(std::sin(1.0 + k), std::cos(2.0 * k));
    }
    // The elements start at zero, which the accumulating loop below relies on.
    std::vector<Complex> expected(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) expected[i + n * j] += a[i + n * k] * b[k + n * j];

    std::vector<Complex> p(n * n, Complex(7.0, 7.0));
    LIB_LBLKMUL(a, b, p, l);
    for (int k = 0; k < n * n; ++k) EXPECT_NEAR(std::abs(p[k] - expected[k]), 0.0, 1e-13);

    std::vector<Complex> in_place = a;
    // The output is also the left factor. Writing straight into it would destroy elements that
    // later sums still read, so this passes only if the routine holds back its results or its
    // inputs.
    LIB_LBLKMUL(in_place, b, in_place, l);
    for (int k = 0; k < n * n; ++k) EXPECT_NEAR(std::abs(in_place[k] - expected[k]), 0.0, 1e-13);

    std::vector<Complex> untouched(1, Complex(7.0, 7.0));
    LIB_LBLKMUL(a, b, untouched, -1);
    EXPECT_EQ(untouched[0], Complex(7.0, 7.0));

    // 2 x 2, first index fastest: A = [[1, 2i], [3, 4]], B = [[0, 1], [1, 1]].
    const Complex A[4] = {1.0, 3.0, Complex(0, 2), 4.0};
    const Complex B[4] = {0.0, 1.0, 1.0, 1.0};
    Complex P[4];
    LIB_CMUL2(A, B, P);
    // Traced by hand: P(0,0) = 1*0 + 2i*1 = 2i, P(1,0) = 3*0 + 4*1 = 4, P(0,1) = 1*1 + 2i*1 = 1+2i
    // and P(1,1) = 3*1 + 4*1 = 7.
    EXPECT_EQ(P[0], Complex(0, 2));
    EXPECT_EQ(P[1], Complex(4, 0));
    EXPECT_EQ(P[2], Complex(1, 2));
    EXPECT_EQ(P[3], Complex(7, 0));
}

TEST(BlockProducts, TransposedAndConjugatedMatrixVectorForms) {
    // M(i,j) at i + 3j; a complex, non-symmetric matrix tells M^T from conj(M).
    Complex M[9];
    // The real part depends on the row and the imaginary part on the column, so M(0,1) = 1+20i
    // differs from M(1,0) = 2+10i and swapped indices show up.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i + 3 * j] = Complex(i + 1, 10.0 * (j + 1));
    const Complex v[3] = {1.0, Complex(0, 1), 2.0};
    Complex t[3], c[3];
    LIB_MTVEC(v, M, t);
    LIB_CONJMVEC(v, M, c);
    for (int j = 0; j < 3; ++j) {
        Complex want_t(0, 0), want_c(0, 0);
        for (int i = 0; i < 3; ++i) {
            want_t += M[i + 3 * j] * v[i];        // (M^T v)_j
            want_c += std::conj(M[j + 3 * i]) * v[i];  // (conj(M) v)_j
        }
        // All terms are small whole numbers, so exact comparison holds. For j = 0, t is (1+10i) +
        // (2+10i)i + 2(3+10i) = -3+32i, while c is (1-10i) + (1-20i)i + 2(1-30i) = 23-69i.
        EXPECT_EQ(t[j], want_t);
        EXPECT_EQ(c[j], want_c);
    }
}
