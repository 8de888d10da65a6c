#include "potpar/row_block_products.h"

#include "engine/k_point_threads.h"

#include <cblas.h>

#include <algorithm>
#include <cstddef>

namespace potpar {

void RowBlockProduct::block(int index) const {
    const int r0 = index * kProductRowBlock, rows = std::min(kProductRowBlock, m - r0);
    if (rows <= 0) return;
    // Row r of op(A) is row r of A, or column r of A for A^T.
    const std::complex<double>* ar =
        transpose_a ? a + static_cast<std::size_t>(lda) * static_cast<std::size_t>(r0) : a + r0;
    cblas_zgemm(CblasColMajor, transpose_a ? CblasTrans : CblasNoTrans, transpose_b ? CblasTrans : CblasNoTrans, rows, n, k,
                &alpha, ar, lda, b, ldb, &beta, c + r0, ldc);
}

void RowBlockProduct::run(int threads) const {
    const int count = blocks();
    if (count == 1 || threads <= 1) {
        for (int i = 0; i < count; ++i) block(i);
        return;
    }
    // Inside a point the blocks go to the free threads of its loop.
    engine::parallel_tasks(count, threads, [this](int i, int) { block(i); });
}

}  // namespace potpar
