/*
 * Multiplies an n by n matrix, or its plain transpose without conjugation, by ncol packed columns
 * of length n and overwrites w, which must not overlap the inputs.
 */
#include "numkernels/square_product.h"

#include <cblas.h>

namespace numkernels {

void square_product(bool transposed, int n, const std::complex<double>* m, const std::complex<double>* x,
                    std::complex<double>* w, int ncol) {
    if (n <= 0 || ncol <= 0) return;
    const std::complex<double> one(1.0), zero{};
    const CBLAS_TRANSPOSE op = transposed ? CblasTrans : CblasNoTrans;
    // Few columns go one by one through matrix-vector calls, with the same result.
    if (ncol < kColumnsForBlockProduct) {
        for (int c = 0; c < ncol; ++c) {
            const long offset = static_cast<long>(n) * c;
            cblas_zgemv(CblasColMajor, op, n, n, &one, m, n, x + offset, 1, &zero, w + offset, 1);
        }
        return;
    }
    cblas_zgemm(CblasColMajor, op, CblasNoTrans, n, ncol, n, &one, m, n, x, n, &zero, w, n);
}

}  // namespace numkernels
