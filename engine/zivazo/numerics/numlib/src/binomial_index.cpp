/*
 * Tabulates binomial coefficients from factorials, and converts between a linear index counted
 * from 1 and its digits; LIB_IPROD rebuilds the index that LIB_IDXDIGITS split.
 */
#include "numlib/helpers.h"

#include <cstddef>
#include <vector>

namespace numlib {

void LIB_BINOMTAB(std::span<double> b, int n) {
    if (n < 0) return;
    std::vector<double> factorial(static_cast<std::size_t>(n) + 1);
    factorial[0] = 1.0;
    // The product is taken in double, so it cannot wrap as an int factorial would.
    for (int k = 1; k <= n; ++k) factorial[k] = k * factorial[k - 1];
    const std::size_t ld = static_cast<std::size_t>(n) + 1;
    for (int m = 0; m <= n; ++m) {
        for (int k = 0; k <= n; ++k) {
            // Two divisions in this order, so the table matches the quotients
            // the callers' sums were built on.
            b[static_cast<std::size_t>(k) + static_cast<std::size_t>(m) * ld] =
                k <= m ? factorial[m] / factorial[k] / factorial[m - k] : 0.0;
        }
    }
}

std::vector<double> binomial_table(int n) {
    if (n < 0) return {};
    const std::size_t ld = static_cast<std::size_t>(n) + 1;
    std::vector<double> b(ld * ld, 0.0);
    LIB_BINOMTAB(b, n);
    return b;
}

void LIB_IDXDIGITS(int n, std::span<const int> w, int i, std::span<int> d) {
    int rest = i - 1;
    // Place values must ascend from w[0] = 1, since the largest is divided out first: w = {1, 2,
    // 6} and i = 6 give rest 5 and digits 1, 2, 0.
    for (int k = n; k >= 1; --k) {
        d[k - 1] = rest / w[k - 1];
        rest -= d[k - 1] * w[k - 1];
    }
}

void LIB_IPROD(int n, std::span<const int> w, int& i, std::span<const int> d) {
    // Starting at 1 restores the offset removed by the split: digits 1, 2, 0 give 1 + 1 + 4 = 6.
    int index = 1;
    for (int k = 1; k <= n; ++k) index += d[k - 1] * w[k - 1];
    i = index;
}

}  // namespace numlib
