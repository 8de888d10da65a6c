/*
 * Forwards a matrix inversion to numlib and integrates a complex function sampled at equal steps
 * h, leaving the running integral in y. Odd points carry a Simpson sum, and the even point between
 * two odd ones is stepped from the odd point before it.
 */
#include "readers/reader_numerics.h"

#include <cstddef>

#include "numlib/cfinv.h"

namespace nalbora::readers {

void VIZ_CFINV(int n, std::span<cplx> a, int lda, std::span<int> ipiv, int& info) {
    numlib::LIB_CFINV(n, a, lda, ipiv, info);
}

void VIZ_CQD(double h, std::span<const cplx> f, std::span<cplx> y, int n) {
    if (n < 1) return;
    // F(k) and Y(k) counted from 1.
    const auto F = [&](int k) { return f[static_cast<std::size_t>(k - 1)]; };
    const auto Y = [&](int k) -> cplx& { return y[static_cast<std::size_t>(k - 1)]; };
    // The single-precision threshold the rule has always used.
    const double eps = static_cast<double>(1e-20f);
    Y(1) = 0.0;
    if (n == 1) return;
    if (n < 3) return;
    // Integrates the parabola through the first three samples over one step; a constant 1 gives h
    // * 24 / 24 = h.
    Y(2) = (h / 24.0) * (10.0 * F(1) + 16.0 * F(2) - 2.0 * F(3));
    Y(3) = (h / 3.0) * (F(1) + 4.0 * F(2) + F(3));
    if (n == 3) return;
    cplx sum = F(1) + 4.0 * F(2) + F(3);
    for (int k = 5; k <= n; k += 2) {
        sum += F(k - 2) + 4.0 * F(k - 1) + F(k);
        Y(k) = (h / 3.0) * sum;
        const cplx g = 8.0 * (F(k - 2) + 4.0 * F(k - 1) + F(k));
        const cplx l = 13.0 * (F(k - 2) + F(k - 1)) - F(k - 3) - F(k);
        // At k == n there is no F(k + 1), so q becomes g and t reduces to l.
        const cplx q = k < n ? 12.0 * (F(k - 2) + F(k)) + 26.0 * F(k - 1) - F(k - 3) - F(k + 1) : g;
        const cplx t = std::abs(q) > eps ? g * l / q : l;
        Y(k - 1) = Y(k - 2) + (h / 24.0) * t;
    }
}

}  // namespace nalbora::readers
