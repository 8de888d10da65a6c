// In-place complex inversion: closed forms for orders 1 to 3, the Crout
// factorisation above, the determinant of LIB_CFACT, and the identity
// A^-1 A = I on well- and ill-conditioned matrices.

#include "numlib/cfinv.h"

#include "kernels/charconv.h"
#include "matrix_fixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace numlib_test;
using numlib::LIB_CFACT;
using numlib::LIB_CFACTINV;
using numlib::LIB_CFINV;

// Column-major matrix from rows written out in the test.
CMatrix from_rows(std::initializer_list<std::initializer_list<cplx>> rows) {
    const std::size_t n = rows.size();
    CMatrix a(n * n);
    std::size_t i = 0;
    for (const auto& row : rows) {
        std::size_t j = 0;
        for (const cplx& x : row) a[i + n * j++] = x;
        ++i;
    }
    return a;
}

int invert(CMatrix& a, int n, int lda) {
    std::vector<int> ipiv(static_cast<std::size_t>(std::max(n, 1)));
    int info = 99;
    LIB_CFINV(n, a, lda, ipiv, info);
    return info;
}

TEST(LibCfinv, RefusedOrdersLeaveTheMatrixUntouched) {
    CMatrix a = random_matrix(5, 1u);
    const CMatrix before = a;
    EXPECT_EQ(invert(a, 0, 5), 1);
    EXPECT_EQ(invert(a, 5, 4), 1);
    EXPECT_EQ(a, before);
}

TEST(LibCfinv, SingularMatricesAreReported) {
    struct Case {
        const char* name;
        CMatrix a;
        bool untouched;  // orders 1 to 3 keep A; the factorisation does not
    };
    CMatrix zero_second_column = random_matrix(4, 2u);
    for (std::size_t i = 0; i < 4; ++i) at(zero_second_column, 4, i, 1) = 0.0;
    const Case cases[] = {
        {"order1 zero", CMatrix{0.0}, true},
        {"order2 dependent rows", from_rows({{1.0, 2.0}, {2.0, 4.0}}), true},
        {"order3 zero first column", from_rows({{0.0, 1.0, 2.0}, {0.0, 3.0, 4.0}, {0.0, 5.0, 7.0}}),
         true},
        {"order4 zero second column", zero_second_column, false},
    };
    for (const Case& c : cases) {
        CMatrix a = c.a;
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
        EXPECT_EQ(invert(a, n, n), -1) << c.name;
        if (c.untouched) {
            EXPECT_EQ(a, c.a) << c.name;
        }
    }
}

TEST(LibCfinv, ClosedFormsOfSmallOrders) {
    struct Case {
        const char* name;
        CMatrix a;
        CMatrix inverse;
    };
    const cplx i{0.0, 1.0};
    const Case cases[] = {
        {"two", CMatrix{2.0}, CMatrix{0.5}},
        {"imaginary unit", CMatrix{i}, CMatrix{-i}},
        {"exchange", from_rows({{0.0, 1.0}, {1.0, 0.0}}), from_rows({{0.0, 1.0}, {1.0, 0.0}})},
        {"order2", from_rows({{1.0, 2.0}, {3.0, 4.0}}), from_rows({{-2.0, 1.0}, {1.5, -0.5}})},
        // Pivot row 2 (largest first-column entry), with complex entries.
        {"order3", from_rows({{1.0, 0.0, i}, {2.0 * i, 1.0, 0.0}, {0.0, 0.0, 1.0}}),
         from_rows({{1.0, 0.0, -i}, {-2.0 * i, 1.0, -2.0}, {0.0, 0.0, 1.0}})},
    };
    for (const Case& c : cases) {
        CMatrix a = c.a;
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
        ASSERT_EQ(invert(a, n, n), 0) << c.name;
        EXPECT_LT(max_abs_difference(a, c.inverse), 1e-15) << c.name;
    }
}

TEST(LibCfinv, AntiDiagonalRecordsItsInterchanges) {
    CMatrix a(16);
    for (std::size_t k = 0; k < 4; ++k) at(a, 4, k, 3 - k) = 1.0;
    const CMatrix before = a;
    std::vector<int> ipiv(4, -7);
    int info = 99;
    LIB_CFINV(4, a, 4, ipiv, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(a, before);
    EXPECT_EQ(ipiv[0], 1 * 4096 + 4);
    EXPECT_EQ(ipiv[1], 2 * 4096 + 3);
    EXPECT_EQ(ipiv[3], 2);
}

// Hilbert matrix of order 5: its inverse has integer entries
// (reference/hilbert_inverse.py, exact arithmetic).  Condition ~5e5.
TEST(LibCfinv, HilbertMatrixInverseIsTheKnownIntegerMatrix) {
    const double expected[5][5] = {{25, -300, 1050, -1400, 630},
                                   {-300, 4800, -18900, 26880, -12600},
                                   {1050, -18900, 79380, -117600, 56700},
                                   {-1400, 26880, -117600, 179200, -88200},
                                   {630, -12600, 56700, -88200, 44100}};
    CMatrix a(25);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 5; ++j) at(a, 5, i, j) = 1.0 / static_cast<double>(i + j + 1);
    ASSERT_EQ(invert(a, 5, 5), 0);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 5; ++j)
            EXPECT_NEAR(at(a, 5, i, j).real(), expected[i][j], 1e-9 * std::abs(expected[i][j]));
}

// A^-1 A = I, with a leading dimension larger than the order: the rows
// beyond the order must be neither read nor written.
class InverseIdentity : public ::testing::TestWithParam<int> {};

TEST_P(InverseIdentity, InverseTimesMatrixIsTheUnit) {
    const int n = GetParam();
    const int lda = n + 3;
    const std::size_t un = static_cast<std::size_t>(n), ulda = static_cast<std::size_t>(lda);
    const CMatrix a = random_matrix(un, 40u + static_cast<unsigned>(n));
    std::vector<cplx> stored(ulda * un, cplx(-9.0, 9.0));
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = 0; i < un; ++i) stored[i + j * ulda] = at(a, un, i, j);
    ASSERT_EQ(invert(stored, n, lda), 0);
    CMatrix inv(un * un);
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = 0; i < un; ++i) at(inv, un, i, j) = stored[i + j * ulda];
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = un; i < ulda; ++i) ASSERT_EQ(stored[i + j * ulda], cplx(-9.0, 9.0));
    EXPECT_LT(max_abs_difference(multiply(inv, a, un), identity(un)), 1e-11 * n);
    // Inverting again gives the matrix back.
    ASSERT_EQ(invert(stored, n, lda), 0);
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = 0; i < un; ++i)
            EXPECT_NEAR(std::abs(stored[i + j * ulda] - at(a, un, i, j)), 0.0, 1e-11 * n);
}

INSTANTIATE_TEST_SUITE_P(Orders, InverseIdentity, ::testing::Values(1, 2, 3, 4, 5, 8, 33, 200));

TEST(LibCfinv, NearlySingularMatrixIsStillInverted) {
    // Two rows differing by 1e-12: no warning, and the product is still the
    // unit to the accuracy the condition number (~1e12) allows.
    const std::size_t n = 6;
    CMatrix a = random_matrix(n, 61u);
    for (std::size_t j = 0; j < n; ++j) at(a, n, 4, j) = at(a, n, 2, j) * (1.0 + 1e-12);
    at(a, n, 4, 0) += 1e-12;
    CMatrix inv = a;
    ASSERT_EQ(invert(inv, 6, 6), 0);
    EXPECT_LT(max_abs_difference(multiply(inv, a, n), identity(n)), 1e-2);
}

TEST(LibCfact, DeterminantAndItsRangeFlag) {
    struct Case {
        const char* name;
        CMatrix a;
        cplx det;
        int iexp;
    };
    CMatrix hilbert(25);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 5; ++j) at(hilbert, 5, i, j) = 1.0 / static_cast<double>(i + j + 1);
    const Case cases[] = {
        {"exchange", from_rows({{0.0, 1.0}, {1.0, 0.0}}), -1.0, 0},
        {"large", from_rows({{1e10, 0.0}, {0.0, 1e10}}), 0.0, +1},
        {"small", from_rows({{1e-10, 0.0}, {0.0, 1e-10}}), 0.0, -1},
        // 1 / 266716800000 (reference/hilbert_inverse.py).
        {"hilbert5", hilbert, 1.0 / 266716800000.0, 0},
    };
    for (const Case& c : cases) {
        CMatrix a = c.a;
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 99, iexp = 99;
        cplx det;
        LIB_CFACT(n, a, n, ipiv, info, det, iexp);
        ASSERT_EQ(info, 0) << c.name;
        EXPECT_EQ(iexp, c.iexp) << c.name;
        EXPECT_NEAR(std::abs(det - c.det), 0.0, 1e-9 * std::abs(c.det)) << c.name;
        // The factorised form turns into the inverse.
        LIB_CFACTINV(n, a, n, ipiv);
        const std::size_t un = static_cast<std::size_t>(n);
        const CMatrix product = multiply(a, c.a, un);
        EXPECT_LT(max_abs_difference(product, identity(un)), 1e-9) << c.name;
    }
}

TEST(LibCfact, SingularMatrixGivesZeroDeterminant) {
    CMatrix a = from_rows({{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {1.0, 0.0, 1.0}});
    std::vector<int> ipiv(3);
    int info = 0, iexp = 5;
    cplx det = 7.0;
    LIB_CFACT(3, a, 3, ipiv, info, det, iexp);
    EXPECT_EQ(info, -1);
    EXPECT_EQ(det, cplx(0.0));
    EXPECT_EQ(iexp, 0);
}

TEST(LibCfact, OrdersOutOfRangeStopTheRun) {
    CMatrix a = identity(3);
    std::vector<int> ipiv(3);
    int info = 0, iexp = 0;
    cplx det;
    try {
        LIB_CFACT(3, a, 2, ipiv, info, det, iexp);
        FAIL();
    } catch (const kernels::KernelStop& stop) {
        EXPECT_EQ(stop.message(), "ERROR IN SUBROUTINE LIB_CFACT");
    }
    try {
        LIB_CFACTINV(0, a, 3, ipiv);
        FAIL();
    } catch (const kernels::KernelStop& stop) {
        EXPECT_EQ(stop.message(), "ERROR IN SUBROUTINE LIB_CFINV");
    }
}

// The factorisation and the inverse in plain complex arithmetic, term by
// term in the order of the library's sums (pivots by the larger part,
// interchanges undone on the columns at the end).  factorise: false where a
// pivot column has no element above zero.
struct PlainInverse {
    CMatrix a;
    int n;
    std::vector<std::pair<int, int>> swaps;
    cplx& e(int i, int j) { return a[static_cast<std::size_t>(i - 1 + (j - 1) * n)]; }
    bool factorise() {
        auto measure = [](cplx z) { return std::max(std::abs(z.real()), std::abs(z.imag())); };
        for (int j = 1; j <= n; ++j) {
            int p = j;
            for (int i = j + 1; i <= n; ++i)
                if (measure(e(i, j)) > measure(e(p, j))) p = i;
            if (!(measure(e(p, j)) > 0.0)) return false;
            if (p != j) {
                for (int k = 1; k <= n; ++k) std::swap(e(j, k), e(p, k));
                swaps.emplace_back(j, p);
            }
            e(j, j) = 1.0 / e(j, j);
            for (int i = j + 1; i <= n; ++i) {
                cplx u = e(j, i);
                for (int k = 1; k < j; ++k) u -= e(j, k) * e(k, i);
                e(j, i) = u * e(j, j);
                cplx l = e(i, j + 1);
                for (int k = 1; k <= j; ++k) l -= e(i, k) * e(k, j + 1);
                e(i, j + 1) = l;
            }
        }
        return true;
    }
    void invert() {
        for (int i = 2; i <= n; ++i)
            for (int k = 1; k < i; ++k) {
                cplx s{0.0, 0.0};
                for (int m = k; m < i; ++m) s += e(i, m) * e(m, k);
                e(i, k) = -e(i, i) * s;
            }
        for (int i = 2; i <= n; ++i)
            for (int k = 1; k < i; ++k) {
                cplx s = e(k, i);
                for (int m = k + 1; m < i; ++m) s += e(k, m) * e(m, i);
                e(k, i) = -s;
            }
        for (int i = 1; i < n; ++i)
            for (int k = 1; k <= n; ++k) {
                cplx x = k <= i ? e(i, k) : e(i, k) * e(k, k);
                for (int m = std::max(i, k) + 1; m <= n; ++m) x += e(i, m) * e(m, k);
                e(i, k) = x;
            }
        for (auto s = swaps.rbegin(); s != swaps.rend(); ++s)
            for (int i = 1; i <= n; ++i) std::swap(e(i, s->first), e(i, s->second));
    }
};

// The factorisation and the inverse have the bits of the complex
// arithmetic: complex random matrices past the closed forms, and real ones
// with one element (inf, inf), whose products with real numbers come out
// NaN in both parts where the complex product gives an infinity (through the
// whole inversion, and through the inverse of a given factorised form).
TEST(LibCfinv, InverseHasTheBitsOfTheComplexArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int n;
        bool real;
        int i, j;  // -1: no element set to (inf, inf)
        bool factorised;  // the matrix handed to LIB_CFACTINV as the factors
    };
    const Case cases[] = {{4, false, -1, -1, false}, {7, false, -1, -1, false}, {36, false, -1, -1, false},
                          {5, true, 0, 1, false},    {6, true, 3, 1, true},     {6, true, 1, 4, true}};
    auto same = [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (x != x && y != y);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.n) + ", (inf, inf) at (" + std::to_string(c.i) + ", " +
                     std::to_string(c.j) + ")" + (c.factorised ? ", factorised" : ""));
        const std::size_t n = static_cast<std::size_t>(c.n);
        CMatrix a = random_matrix(n, 17u + static_cast<unsigned>(c.n));
        if (c.real)
            for (cplx& x : a) x = x.real();
        if (c.real && !c.factorised) at(a, n, 0, 0) = 10.0;  // the first pivot
        if (c.i >= 0) at(a, n, static_cast<std::size_t>(c.i), static_cast<std::size_t>(c.j)) = cplx(inf, inf);
        PlainInverse plain{a, c.n, {}};
        if (c.factorised) {
            plain.invert();
            std::vector<int> ipiv(n, 0);  // no interchanges
            LIB_CFACTINV(c.n, a, c.n, ipiv);
        } else {
            const bool regular = plain.factorise();
            ASSERT_EQ(invert(a, c.n, c.n), regular ? 0 : -1);
            if (!regular) continue;  // both stopped at the same pivot
            plain.invert();
        }
        for (std::size_t k = 0; k < a.size(); ++k)
            ASSERT_TRUE(same(a[k].real(), plain.a[k].real()) && same(a[k].imag(), plain.a[k].imag()))
                << "element " << k << ": " << a[k] << " against " << plain.a[k];
    }
}

}  // namespace
