#include "bands/column_products.h"

#include "engine/k_point_threads.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bands {
namespace {

// Blocks of columns a product is made in at most.  The count is fixed: how
// a product's columns are split decides the library's roundings, and they
// must not follow the threads.
constexpr std::size_t kColumnBlocks = 16;

}  // namespace

int column_blocks(std::size_t n, std::size_t narrowest) {
    return static_cast<int>(std::clamp<std::size_t>(n / std::max<std::size_t>(narrowest, 1), 1, kColumnBlocks));
}

void add_upper_products(const cplx* a, std::size_t n, int count, cplx alpha, bool accumulate, cplx* d, int parts) {
    if (n == 0 || count <= 0) return;
    const int ld = static_cast<int>(n);
    const cplx beta = accumulate ? 1.0 : 0.0;
    // Only the upper triangle is read: a block of columns needs the rows
    // down to its last column.  (A rank-k update routine would do the
    // same with half the work but touches more of the BLAS buffers.)
    // Block b ends at column n sqrt((b + 1) / blocks), rounded up, so that
    // each holds about the same part of the triangle.
    std::vector<std::size_t> edge{0};
    const std::size_t split = static_cast<std::size_t>(std::max(parts, 1));
    for (std::size_t b = 1; b <= split; ++b) {
        const auto end = std::min(
            n, static_cast<std::size_t>(std::ceil(static_cast<double>(n) * std::sqrt(static_cast<double>(b) / split))));
        if (end > edge.back()) edge.push_back(end);
    }
    const int blocks = static_cast<int>(edge.size()) - 1;
    const double products = 0.5 * static_cast<double>(n) * static_cast<double>(n) * count;
    engine::parallel_points(blocks, engine::threads_for_work(products, blocks), [&](int b, int) {
        const std::size_t c0 = edge[static_cast<std::size_t>(b)];
        const std::size_t w = edge[static_cast<std::size_t>(b) + 1] - c0;
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasConjTrans, static_cast<int>(c0 + w), static_cast<int>(w), count, &alpha, a,
                    ld, a + c0, ld, &beta, d + n * c0, ld);
    });
}

void add_pair_products(const cplx* a, const cplx* b, std::size_t n, int count, bool accumulate, cplx* d, int parts) {
    if (n == 0 || count <= 0) return;
    const int ld = static_cast<int>(n);
    const cplx one = 1.0, beta = accumulate ? 1.0 : 0.0;
    const std::size_t split = static_cast<std::size_t>(std::max(parts, 1));
    const std::size_t width = (n + split - 1) / split;
    const int blocks = static_cast<int>((n + width - 1) / width);
    const double products = static_cast<double>(n) * static_cast<double>(n) * count;
    engine::parallel_points(blocks, engine::threads_for_work(products, blocks), [&](int block, int) {
        const std::size_t c0 = width * static_cast<std::size_t>(block);
        const std::size_t w = std::min(width, n - c0);
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, ld, static_cast<int>(w), count, &one, a, ld, b + c0, ld, &beta,
                    d + n * c0, ld);
    });
}

}  // namespace bands
