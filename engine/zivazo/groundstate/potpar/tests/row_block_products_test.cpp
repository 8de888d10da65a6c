// A product made by blocks of rows on several threads: the same bits on any
// number of threads, the library's one call for the whole product to
// rounding (to the bit wherever the library tiles the whole product the same
// way; not on every shape), the padding of C beyond its rows untouched, and
// nothing written for an empty product.

#include "potpar/row_block_products.h"

#include "engine/k_point_threads.h"

#include <cblas.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace potpar {
namespace {

using cplx = std::complex<double>;

struct Case {
    bool ta, tb;
    int m, n, k;
    cplx beta;
};

TEST(RowBlockProducts, BlocksGiveTheWholeProductToTheBit) {
    // The library on the calling thread, as the engines run it (its own
    // threads would split the whole product their own way).
    engine::blas_on_calling_thread();
    const std::vector<Case> cases = {
        {false, false, 1, 5, 3, 0.0},      // one row
        {false, true, 47, 9, 85, 0.0},     // below one block
        {true, false, 48, 30, 300, 0.0},   // exactly one block
        {true, false, 49, 49, 300, 1.0},   // one row into the second block, added in place
        {false, false, 100, 17, 513, 1.0}, // several blocks, sums past the library's depth blocking
        {false, true, 301, 40, 85, 1.0},   // ragged last block
        {true, true, 150, 3, 1, {0.5, -0.25}},
        {false, false, 0, 4, 4, 1.0},      // empty: nothing written
        {true, false, 5, 0, 4, 1.0},
    };
    std::mt19937_64 gen(11);
    std::normal_distribution<double> d;
    const auto fill = [&](std::vector<cplx>& v) {
        for (cplx& x : v) x = {d(gen), d(gen)};
    };
    for (const Case& c : cases) {
        const std::string what = "m " + std::to_string(c.m) + " n " + std::to_string(c.n) + " k " + std::to_string(c.k) +
                                 (c.ta ? " A^T" : "") + (c.tb ? " B^T" : "");
        // Leading dimensions beyond the rows, so that a block that strays
        // past them shows.
        const int lda = (c.ta ? c.k : c.m) + 2, ldb = (c.tb ? c.n : c.k) + 3, ldc = c.m + 4;
        std::vector<cplx> a(static_cast<std::size_t>(lda) * static_cast<std::size_t>(c.ta ? c.m : c.k) + 1);
        std::vector<cplx> b(static_cast<std::size_t>(ldb) * static_cast<std::size_t>(c.tb ? c.k : c.n) + 1);
        std::vector<cplx> c0(static_cast<std::size_t>(ldc) * static_cast<std::size_t>(std::max(c.n, 1)));
        fill(a);
        fill(b);
        fill(c0);
        const cplx alpha{1.0, 0.5};
        std::vector<cplx> whole = c0;
        if (c.m > 0 && c.n > 0)
            cblas_zgemm(CblasColMajor, c.ta ? CblasTrans : CblasNoTrans, c.tb ? CblasTrans : CblasNoTrans, c.m, c.n, c.k, &alpha,
                        a.data(), lda, b.data(), ldb, &c.beta, whole.data(), ldc);
        std::vector<cplx> first;
        for (const int threads : {1, 3, 8}) {
            std::vector<cplx> blocks = c0;
            const RowBlockProduct p{c.ta, c.tb, c.m, c.n, c.k, alpha, a.data(), lda, b.data(), ldb, c.beta, blocks.data(), ldc};
            EXPECT_EQ(p.blocks(), c.m > 0 && c.n > 0 ? (c.m + kProductRowBlock - 1) / kProductRowBlock : 0) << what;
            p.run(threads);
            if (first.empty()) first = blocks;
            EXPECT_EQ(std::memcmp(first.data(), blocks.data(), sizeof(cplx) * blocks.size()), 0) << what << " threads " << threads;
            double worst = 0.0;
            for (int col = 0; col < std::max(c.n, 1); ++col)
                for (int row = 0; row < ldc; ++row) {
                    const std::size_t i = static_cast<std::size_t>(row) + static_cast<std::size_t>(ldc) * static_cast<std::size_t>(col);
                    if (row >= c.m || c.n == 0) {
                        EXPECT_EQ(std::memcmp(&blocks[i], &c0[i], sizeof(cplx)), 0) << what << " padding row " << row;
                    } else {
                        worst = std::max(worst, std::abs(blocks[i] - whole[i]) / (std::abs(whole[i]) + std::sqrt(c.k + 1.0)));
                    }
                }
            EXPECT_LT(worst, 1e-14) << what;
        }
    }
}

}  // namespace
}  // namespace potpar
