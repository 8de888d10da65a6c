// Factorials and the small complex block products used with rotation blocks.
#include <algorithm>
#include <vector>

#include "specfun_support.h"

namespace kernels {

using specfun_detail::require_size;

// Product of the odd numbers up to n; an even n uses n - 1. So 7 gives 3*5*7 = 105, 6 gives 15,
// and n <= 1 gives the empty product 1.
double LIB_DFACT(int n) {
    const int k = n % 2 != 0 ? n : n - 1;
    double product = 1.0;
    for (int j = 3; j <= k; j += 2) product *= j;
    return product;
}

// Stores k! at table[k]. A negative n still needs one element and sets table[0]; beyond 170! a
// double overflows to infinity.
void LIB_FACTAB(std::span<double> table, int n) {
    require_size(table, static_cast<std::size_t>(std::max(n, 0) + 1), "LIB_FACTAB");
    table[0] = 1.0;
    for (int k = 1; k <= n; ++k) table[k] = table[k - 1] * k;
}

// P = A B for square blocks of order 2l+1 with the first index running fastest. A negative l
// leaves P untouched.
void LIB_LBLKMUL(std::span<const Complex> A, std::span<const Complex> B, std::span<Complex> P, int l) {
    if (l < 0) return;
    const int n = 2 * l + 1;
    const auto size = static_cast<std::size_t>(n * n);
    require_size(A, size, "LIB_LBLKMUL");
    require_size(B, size, "LIB_LBLKMUL");
    require_size(P, size, "LIB_LBLKMUL");
    // Accumulated apart, so P may share storage with A or B.
    std::vector<Complex> product(size, Complex(0.0, 0.0));
    // The innermost loop runs down a column of A, so memory is read and written in sequence.
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const Complex bkj = B[k + n * j];
            for (int i = 0; i < n; ++i) product[i + n * j] += A[i + n * k] * bkj;
        }
    std::copy(product.begin(), product.end(), P.begin());
}

void LIB_CMUL2(std::span<const Complex> A, std::span<const Complex> B, std::span<Complex> P) {
    require_size(A, 4, "LIB_CMUL2");
    require_size(B, 4, "LIB_CMUL2");
    require_size(P, 4, "LIB_CMUL2");
    // All four elements are formed before P is written, so P may be A or B. Storage is by columns:
    // A[2] is row 1, column 2.
    const Complex p[4] = {A[0] * B[0] + A[2] * B[1], A[1] * B[0] + A[3] * B[1], A[0] * B[2] + A[2] * B[3],
                          A[1] * B[2] + A[3] * B[3]};
    std::copy(std::begin(p), std::end(p), P.begin());
}

}  // namespace kernels
