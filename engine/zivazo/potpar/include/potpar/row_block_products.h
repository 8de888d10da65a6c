#pragma once
// Products of the library split by rows of the result, C = alpha op(A) op(B)
// + beta C a block of kProductRowBlock rows at a time, the blocks on the
// k-point threads.  Each element of a block is the same sum over k, in the
// same order, as in the whole product: the library makes C in tiles of a
// few rows from its first row, and the blocks begin on tile boundaries
// (kProductRowBlock is a multiple of the tile heights of its complex
// kernels; the whole product and its blocks agree to the bit on every kernel
// the installed library offers).  The blocks are the same on any number of
// threads, so a product gives the same result on any number of them.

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
    // Every block, on up to `threads` threads.
    void run(int threads) const;
};

}  // namespace potpar
