#pragma once
// Basis-sized complex matrix products through BLAS (column-major).

#include <cblas.h>

#include <complex>

namespace potpar::detail {

using cplx = std::complex<double>;

// C := alpha·op(A)·op(B) + beta·C, op = N (as is) or C (conjugate transpose).
inline void zgemm(bool conj_a, bool conj_b, int m, int n, int k, cplx alpha, const cplx* a, int lda, const cplx* b,
                  int ldb, cplx beta, cplx* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    cblas_zgemm(CblasColMajor, conj_a ? CblasConjTrans : CblasNoTrans, conj_b ? CblasConjTrans : CblasNoTrans, m, n,
                k, &alpha, a, lda, b, ldb, &beta, c, ldc);
}

// C := alpha·A^T·B + beta·C: the plain transpose, for a bra matrix whose
// conjugate is what the product needs.
inline void zgemm_transposed(int m, int n, int k, cplx alpha, const cplx* a, int lda, const cplx* b, int ldb, cplx beta,
                             cplx* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
}

// C := A^T·B, real.
inline void dgemm_transposed(int m, int n, int k, const double* a, int lda, const double* b, int ldb, double* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, m, n, k, 1.0, a, lda, b, ldb, 0.0, c, ldc);
}

// B := L·B with L the lower triangle of the m×m matrix a (B is m×n).
inline void ztrmm_lower(int m, int n, const cplx* a, int lda, cplx* b, int ldb) {
    if (m <= 0 || n <= 0) return;
    const cplx one = 1.0;
    cblas_ztrmm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, m, n, &one, a, lda, b, ldb);
}

// The same with a real lower triangle and a real B.
inline void dtrmm_lower(int m, int n, const double* a, int lda, double* b, int ldb) {
    if (m <= 0 || n <= 0) return;
    cblas_dtrmm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, m, n, 1.0, a, lda, b, ldb);
}

}  // namespace potpar::detail
