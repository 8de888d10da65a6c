#pragma once
// Complex column-major matrices held as interleaved (re, im) pairs, and the
// triangular solves and Hermitian updates the blocked stages of the Hermitian
// eigensolver are built from.  Each operation halves its matrix until a
// corner of at most kCornerOrder rows is left: nearly all the work becomes
// matrix products through BLAS (zgemm), and only the corners run through the
// plain loops of complex_blocks.cpp.
//
// The triangular factors L are lower triangular with a real positive
// diagonal (Cholesky factors): only their lower triangle and the real part of
// their diagonal are read.

#include <complex>
#include <cstddef>

namespace numlib::detail {

using cplx = std::complex<double>;

// Rows x cols elements at a, column j starting at a + j ld.
struct CBlock {
    cplx* a = nullptr;
    int rows = 0;
    int cols = 0;
    int ld = 0;
    cplx& operator()(int i, int j) const { return a[i + static_cast<std::ptrdiff_t>(j) * ld]; }
    CBlock sub(int i, int j, int r, int c) const { return {&(*this)(i, j), r, c, ld}; }
};

inline constexpr int kCornerOrder = 32;

// How an operand enters a product: as it is, or conjugated and transposed.
enum class Op { plain, adjoint };

// C := op(A) op(B).
void product(Op op_a, const CBlock& a, Op op_b, const CBlock& b, const CBlock& c);
// C := C - op(A) op(B).
void subtract_product(Op op_a, const CBlock& a, Op op_b, const CBlock& b, const CBlock& c);

// B := L^-1 B.
void solve_lower(const CBlock& l, const CBlock& b);
// B := L^-H B.
void solve_lower_adjoint(const CBlock& l, const CBlock& b);
// B := B L^-H.
void solve_right_lower_adjoint(const CBlock& l, const CBlock& b);

// The lower triangle of C := C - A A^H (C square).
void subtract_gram_lower(const CBlock& c, const CBlock& a);

// A = L L^H from the lower triangle of A; L replaces it (real diagonal).
// Returns -1, or the first column whose pivot is not positive.
int cholesky_lower(const CBlock& a);

}  // namespace numlib::detail
