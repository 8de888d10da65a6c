/*
 * Overwrites the caller's storage through CBlock views with triangular solves, Hermitian updates
 * and Cholesky factors. A solve finishes one half of the unknowns, takes their share out of the
 * other half with subtract_product, then finishes that half; another order would use unsolved
 * values. cholesky_lower ties the pieces together: it factors the leading half, solves for the
 * panel below it, removes the panel's contribution with subtract_gram_lower and factors what
 * remains.
 */
#include "complex_blocks.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

namespace numlib::detail {

namespace {

// The corners work on the doubles: a complex product written out keeps the
// compiler from the library call it makes for infinities and NaNs.
double* pairs(cplx* p) { return reinterpret_cast<double*>(p); }

// Where a matrix of order n is halved: the first part a multiple of 16, so
// that the products work on whole panels.
int first_half(int n) {
    // Rounds n / 2 up to a multiple of 16: 40 gives (20 + 15) / 16 * 16 = 32 and leaves 8. For
    // small n this can reach n itself (8 would give 16), hence the fallback. Above kCornerOrder
    // both parts are non-empty, so the recursions end.
    const int half = (n / 2 + 15) / 16 * 16;
    return half < n ? half : n / 2;
}

// Forward substitution, one right-hand side at a time: once x(k) is final, its multiple of column
// k is subtracted from the entries below, which reads L down its contiguous columns.
void lower_corner(const CBlock& l, const CBlock& b) {
    const int n = l.rows;
    for (int c = 0; c < b.cols; ++c) {
        double* x = pairs(&b(0, c));
        for (int k = 0; k < n; ++k) {
            const double inv = 1.0 / l(k, k).real();
            const double xr = x[2 * k] * inv, xi = x[2 * k + 1] * inv;
            x[2 * k] = xr;
            x[2 * k + 1] = xi;
            const double* lk = pairs(&l(0, k));
            for (int i = k + 1; i < n; ++i) {
                x[2 * i] -= lk[2 * i] * xr - lk[2 * i + 1] * xi;
                x[2 * i + 1] -= lk[2 * i] * xi + lk[2 * i + 1] * xr;
            }
        }
    }
}

void lower_adjoint_corner(const CBlock& l, const CBlock& b) {
    const int n = l.rows;
    for (int c = 0; c < b.cols; ++c) {
        double* x = pairs(&b(0, c));
        // Runs upwards because L^H is upper triangular: x(k) needs the entries below it, already
        // final. The sum goes down column k of L, so L^H is never formed.
        for (int k = n - 1; k >= 0; --k) {
            const double* lk = pairs(&l(0, k));
            double sr = x[2 * k], si = x[2 * k + 1];
            for (int i = k + 1; i < n; ++i) {  // conj(L(i, k)) x(i)
                sr -= lk[2 * i] * x[2 * i] + lk[2 * i + 1] * x[2 * i + 1];
                si -= lk[2 * i] * x[2 * i + 1] - lk[2 * i + 1] * x[2 * i];
            }
            const double inv = 1.0 / l(k, k).real();
            x[2 * k] = sr * inv;
            x[2 * k + 1] = si * inv;
        }
    }
}

// X L^H = B column by column: X_j = (B_j - sum_p<j X_p conj(L(j, p))) / L(j, j).
void right_lower_adjoint_corner(const CBlock& l, const CBlock& b) {
    const int n = l.rows, m = b.rows;
    for (int j = 0; j < n; ++j) {
        double* xj = pairs(&b(0, j));
        for (int p = 0; p < j; ++p) {
            const double lr = l(j, p).real(), li = -l(j, p).imag();
            const double* xp = pairs(&b(0, p));
            for (int i = 0; i < m; ++i) {
                xj[2 * i] -= xp[2 * i] * lr - xp[2 * i + 1] * li;
                xj[2 * i + 1] -= xp[2 * i] * li + xp[2 * i + 1] * lr;
            }
        }
        const double inv = 1.0 / l(j, j).real();
        for (int i = 0; i < 2 * m; ++i) xj[i] *= inv;
    }
}

// Left-looking: column j loses its projections on the finished columns.
int cholesky_corner(const CBlock& a) {
    const int n = a.rows;
    for (int j = 0; j < n; ++j) {
        double* cj = pairs(&a(0, j));
        for (int k = 0; k < j; ++k) {
            const double lr = a(j, k).real(), li = -a(j, k).imag();  // conj(L(j, k))
            const double* ck = pairs(&a(0, k));
            for (int i = j; i < n; ++i) {
                cj[2 * i] -= ck[2 * i] * lr - ck[2 * i + 1] * li;
                cj[2 * i + 1] -= ck[2 * i] * li + ck[2 * i + 1] * lr;
            }
        }
        const double pivot = cj[2 * j];
        // The negated comparison refuses a NaN pivot too. Columns before j already hold L when
        // this returns, so the input is not restored.
        if (!(pivot > 0.0)) return j;
        const double diag = std::sqrt(pivot);
        cj[2 * j] = diag;
        // The input or rounding may leave an imaginary part here, while L must have a real
        // diagonal.
        cj[2 * j + 1] = 0.0;
        const double inv = 1.0 / diag;
        for (int i = 2 * (j + 1); i < 2 * n; ++i) cj[i] *= inv;
    }
    return -1;
}

}  // namespace

namespace {

// C := alpha op(A) op(B) + beta C.
void gemm(cplx alpha, Op op_a, const CBlock& a, Op op_b, const CBlock& b, cplx beta, const CBlock& c) {
    if (c.rows <= 0 || c.cols <= 0) return;
    const int k = op_a == Op::plain ? a.cols : a.rows;
    cblas_zgemm(CblasColMajor, op_a == Op::plain ? CblasNoTrans : CblasConjTrans,
                op_b == Op::plain ? CblasNoTrans : CblasConjTrans, c.rows, c.cols, k, &alpha, a.a, std::max(a.ld, 1),
                b.a, std::max(b.ld, 1), &beta, c.a, std::max(c.ld, 1));
}

}  // namespace

void product(Op op_a, const CBlock& a, Op op_b, const CBlock& b, const CBlock& c) {
    gemm(1.0, op_a, a, op_b, b, 0.0, c);
}

void subtract_product(Op op_a, const CBlock& a, Op op_b, const CBlock& b, const CBlock& c) {
    // With no inner dimension the product is zero, so C stays as it is without a BLAS call.
    if ((op_a == Op::plain ? a.cols : a.rows) <= 0) return;
    gemm(-1.0, op_a, a, op_b, b, 1.0, c);
}

void solve_lower(const CBlock& l, const CBlock& b) {
    const int n = l.rows;
    if (n <= kCornerOrder) return lower_corner(l, b);
    const int n1 = first_half(n), n2 = n - n1;
    const CBlock b1 = b.sub(0, 0, n1, b.cols), b2 = b.sub(n1, 0, n2, b.cols);
    solve_lower(l.sub(0, 0, n1, n1), b1);
    subtract_product(Op::plain, l.sub(n1, 0, n2, n1), Op::plain, b1, b2);
    solve_lower(l.sub(n1, n1, n2, n2), b2);
}

void solve_lower_adjoint(const CBlock& l, const CBlock& b) {
    const int n = l.rows;
    if (n <= kCornerOrder) return lower_adjoint_corner(l, b);
    const int n1 = first_half(n), n2 = n - n1;
    const CBlock b1 = b.sub(0, 0, n1, b.cols), b2 = b.sub(n1, 0, n2, b.cols);
    // The lower unknowns come first, the reverse of solve_lower, because L^H couples b1 to the
    // finished b2 through L21^H.
    solve_lower_adjoint(l.sub(n1, n1, n2, n2), b2);
    subtract_product(Op::adjoint, l.sub(n1, 0, n2, n1), Op::plain, b2, b1);
    solve_lower_adjoint(l.sub(0, 0, n1, n1), b1);
}

void solve_right_lower_adjoint(const CBlock& l, const CBlock& b) {
    const int n = l.rows;
    if (n <= kCornerOrder) return right_lower_adjoint_corner(l, b);
    const int n1 = first_half(n), n2 = n - n1;
    const CBlock x1 = b.sub(0, 0, b.rows, n1), b2 = b.sub(0, n1, b.rows, n2);
    solve_right_lower_adjoint(l.sub(0, 0, n1, n1), x1);
    // B2 = X1 L21^H + X2 L22^H, so the finished X1 is taken out before X2 is solved.
    subtract_product(Op::plain, x1, Op::adjoint, l.sub(n1, 0, n2, n1), b2);
    solve_right_lower_adjoint(l.sub(n1, n1, n2, n2), b2);
}

void subtract_gram_lower(const CBlock& c, const CBlock& a) {
    const int n = c.rows;
    // A corner computes its full square, so entries above the diagonal inside these small blocks
    // change too; the blocks above the diagonal that the halving splits off are not written.
    if (n <= kCornerOrder) return subtract_product(Op::plain, a, Op::adjoint, a, c);
    const int n1 = first_half(n), n2 = n - n1;
    const CBlock a1 = a.sub(0, 0, n1, a.cols), a2 = a.sub(n1, 0, n2, a.cols);
    subtract_gram_lower(c.sub(0, 0, n1, n1), a1);
    subtract_product(Op::plain, a2, Op::adjoint, a1, c.sub(n1, 0, n2, n1));
    subtract_gram_lower(c.sub(n1, n1, n2, n2), a2);
}

int cholesky_lower(const CBlock& a) {
    const int n = a.rows;
    if (n <= kCornerOrder) return cholesky_corner(a);
    const int n1 = first_half(n), n2 = n - n1;
    // A failure here returns before a21 and the trailing block are touched.
    if (const int bad = cholesky_lower(a.sub(0, 0, n1, n1)); bad >= 0) return bad;
    const CBlock a21 = a.sub(n1, 0, n2, n1);
    solve_right_lower_adjoint(a.sub(0, 0, n1, n1), a21);
    subtract_gram_lower(a.sub(n1, n1, n2, n2), a21);
    const int bad = cholesky_lower(a.sub(n1, n1, n2, n2));
    // The second half counts columns from its own start: bad = 3 with n1 = 32 is column 35 of a.
    return bad >= 0 ? n1 + bad : -1;
}

}  // namespace numlib::detail
