/*
 * Checks a complex matrix inversion and a running integral on equally spaced points against
 * results known in closed form. Matrices are stored column by column, and one pivot array and one
 * status variable serve the successive inversions. Some outputs are filled with marks or copied
 * first, so the tests also see what a call must leave alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "readers/reader_numerics.h"

namespace nalbora::readers {
namespace {

TEST(ReaderCfinv, StatusAndInverse) {
    std::vector<int> ipiv(3);
    int info = 7;
    std::vector<cplx> a = {1, 2, 3, 4};
    VIZ_CFINV(0, a, 1, ipiv, info);
    EXPECT_EQ(info, 1);
    // A leading dimension of 1 cannot hold columns of length 2: status 1, as for order 0, and the
    // matrix stays as given.
    VIZ_CFINV(2, a, 1, ipiv, info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(a, (std::vector<cplx>{1, 2, 3, 4}));

    std::vector<cplx> one = {cplx(0, 1)};
    VIZ_CFINV(1, one, 1, ipiv, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(one[0], cplx(0, -1));

    std::vector<cplx> equal_rows = {1, 1, 2, 3, 3, 4, 5, 5, 6};  // rows 1 and 2 equal
    const std::vector<cplx> kept = equal_rows;
    VIZ_CFINV(3, equal_rows, 3, ipiv, info);
    EXPECT_EQ(info, -1);
    EXPECT_EQ(equal_rows, kept);

    // First column (0, 0, 1): the inverse times the matrix is the unit matrix.
    const std::vector<cplx> m = {0, 0, 1, cplx(2, 1), 1, 0, 3, cplx(0, -2), 1};
    // The zero in the top left corner cannot serve as a pivot, so an elimination without exchanges
    // would fail here.
    std::vector<cplx> inv = m;
    VIZ_CFINV(3, inv, 3, ipiv, info);
    ASSERT_EQ(info, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cplx sum = 0;
            for (int k = 0; k < 3; ++k) sum += inv[i + 3 * k] * m[k + 3 * j];
            EXPECT_NEAR(std::abs(sum - (i == j ? 1.0 : 0.0)), 0.0, 1e-14);
        }
}

TEST(ReaderCqd, RunningIntegral) {
    const double h = 0.1;
    std::vector<cplx> y(5, cplx(9, 9));
    // A single point spans no interval, so only y[0] is set.
    VIZ_CQD(h, std::vector<cplx>{2.0}, y, 1);
    EXPECT_EQ(y[0], cplx(0));
    EXPECT_EQ(y[1], cplx(9, 9));

    VIZ_CQD(h, std::vector<cplx>(5, cplx(3, -1)), y, 5);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(std::abs(y[k] - cplx(3, -1) * (k * h)), 0.0, 1e-14) << k;

    std::vector<cplx> squares;
    for (int k = 0; k < 7; ++k) squares.push_back((k * h) * (k * h));
    std::vector<cplx> z(7);
    VIZ_CQD(h, squares, z, 7);
    // Only even points are compared; at k = 6 the integral of x^2 is 0.6^3 / 3 = 0.072.
    for (int k = 0; k < 7; k += 2) EXPECT_NEAR(z[k].real(), (k * h) * (k * h) * (k * h) / 3, 1e-14) << k;

    std::vector<cplx> zeros(5);
    VIZ_CQD(h, std::vector<cplx>(5, 0.0), zeros, 5);
    for (const cplx& v : zeros) EXPECT_EQ(v, cplx(0));
}

}  // namespace
}  // namespace nalbora::readers
