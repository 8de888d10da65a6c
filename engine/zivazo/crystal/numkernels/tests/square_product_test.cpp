// The square products against the plain sums, on both sides of the column
// count where they change from matrix-vector to block products.

#include "numkernels/square_product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace numkernels {
namespace {

using cplx = std::complex<double>;

TEST(SquareProduct, EqualsThePlainSumsForFewAndManyColumns) {
    const int n = 23;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> m(static_cast<std::size_t>(n * n));
    for (cplx& x : m) x = cplx(u(gen), u(gen));
    for (const bool transposed : {false, true})
        for (const int ncol : {1, kColumnsForBlockProduct - 1, kColumnsForBlockProduct, 13}) {
            SCOPED_TRACE(testing::Message() << "transposed " << transposed << " columns " << ncol);
            std::vector<cplx> x(static_cast<std::size_t>(n * ncol));
            for (cplx& v : x) v = cplx(u(gen), u(gen));
            // The result is written whole, whatever it held.
            std::vector<cplx> w(x.size(), cplx(7.0, -7.0));
            square_product(transposed, n, m.data(), x.data(), w.data(), ncol);
            double worst = 0.0;
            for (int c = 0; c < ncol; ++c)
                for (int i = 0; i < n; ++i) {
                    cplx sum = 0.0;
                    for (int j = 0; j < n; ++j)
                        sum += (transposed ? m[static_cast<std::size_t>(j + n * i)] : m[static_cast<std::size_t>(i + n * j)]) *
                               x[static_cast<std::size_t>(j + n * c)];
                    worst = std::max(worst, std::abs(sum - w[static_cast<std::size_t>(i + n * c)]));
                }
            EXPECT_LT(worst, 1e-13);
        }
}

}  // namespace
}  // namespace numkernels
