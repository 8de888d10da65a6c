#pragma once
// Products of the library split by rows of the result, C = alpha op(A) op(B)
// + beta C a block of kProductRowBlock rows at a time, the blocks on the
// k-point threads.  The blocks are the same on any number of threads, so a
// product gives the same result on any number of them.  Against one call for
// the whole product: the library makes C in tiles of a few rows from its
// first row and the blocks begin on tile boundaries, so the two agree to the
// bit while the whole product fits the library's row panel (with OpenBLAS
// 0.3.21, 192 rows); beyond it the whole call tiles some column counts (4 or
// 5 modulo 6) in another order, which moves the last bits.

#include <complex>

namespace potpar {

inline constexpr int kProductRowBlock = 48;

struct RowBlockProduct {
    bool transpose_a = false, transpose_b = false;  // op(A) = A^T, op(B) = B^T (plain transposes)
    int m = 0, n = 0, k = 0;                        // C is m x n, the sums run over k
    std::complex<double> alpha = 1.0;
    const std::complex<double>* a = nullptr;
    int lda = 1;
    const std::complex<double>* b = nullptr;
    int ldb = 1;
    std::complex<double> beta = 0.0;
    std::complex<double>* c = nullptr;
    int ldc = 1;

    int blocks() const { return m > 0 && n > 0 ? (m + kProductRowBlock - 1) / kProductRowBlock : 0; }
    // The complex products of the whole product.
    double products() const { return static_cast<double>(m) * static_cast<double>(n) * static_cast<double>(k); }
    // Rows block·kProductRowBlock .. of C.
    void block(int index) const;
    // Every block, on up to `threads` threads (inside a point of a sharing
    // loop, on the loop's threads without a point of their own).
    void run(int threads) const;
};

}  // namespace potpar
