/*
 * Fills two N x N matrices over the N transitions k -> k + 1 of an atom with shells 0..N. Both are
 * stored by columns, element (j, i) at j + N * i, and share the transition weights. The factor q
 * splits the work: 1 - q scales all of TMAT and the column part of DMAT, while q scales DMAT's
 * diagonal, so q = 1 leaves TMAT zero and DMAT diagonal.
 */
#include "impurity_solvers/sun_atom.h"

#include <algorithm>
#include <cstddef>

namespace devuzu6 {

namespace {

double transition_weight(int n, std::span<const double> binom, std::span<const double> p, std::size_t k) {
    const std::size_t N = static_cast<std::size_t>(n);
    // Column N - 1 of the table; for n = 2 and p = {0, 0.5, 0} both weights are 0.5.
    return binom[k + (N + 1) * (N - 1)] * (p[k] + p[k + 1]);
}

}  // namespace

void SUNATM_TMAT(int n, double q, std::span<const double> binom, std::span<const double> p,
                 std::span<const double> v, std::span<std::complex<double>> t) {
    if (n < 1) return;
    const std::size_t N = static_cast<std::size_t>(n);
    // The coupling of transitions k and k+1; 0 beyond the ends.
    auto c = [&](std::ptrdiff_t k) {
        if (k < 0 || k > static_cast<std::ptrdiff_t>(N) - 2) return 0.0;
        const double kk = static_cast<double>(k);
        return (kk + 1.0) * v[static_cast<std::size_t>(k) + 1] - (n - 1.0 - kk) * v[static_cast<std::size_t>(k)];
    };
    std::fill(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(N * N), std::complex<double>{});
    for (std::size_t i = 0; i < N; ++i) {
        const std::ptrdiff_t ii = static_cast<std::ptrdiff_t>(i);
        if (i >= 1) t[(i - 1) + N * i] = c(ii - 1);
        if (i + 2 <= N) t[(i + 1) + N * i] = c(ii);
        // The diagonal cancels the neighbours, so each row sums to zero, and the row scaling below
        // keeps that.
        t[i + N * i] = -c(ii - 1) - c(ii);
    }
    for (std::size_t j = 0; j < N; ++j) {
        // The floor keeps the division finite when both shells of a transition are empty.
        const double row = (1.0 - q) / std::max(1e-14, transition_weight(n, binom, p, j));
        for (std::size_t i = 0; i < N; ++i) t[j + N * i] *= row;
    }
}

void SUNATM_DMAT(int n, double q, std::span<const double> a, double e0, double e1, std::span<const double> binom,
                 std::span<const double> p, std::complex<double> z1, std::complex<double> z2,
                 std::span<std::complex<double>> d) {
    if (n < 1) return;
    const std::size_t N = static_cast<std::size_t>(n);
    std::fill(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(N * N), std::complex<double>{});
    for (std::size_t j = 0; j < N; ++j) d[j + N * j] = q * ((e1 - e0 - a[j]) + z1 + z2);
    for (std::size_t i = 0; i < N; ++i) {
        // The same value goes into every row of column i, so this part couples all transitions.
        const std::complex<double> column = (1.0 - q) * z1 * transition_weight(n, binom, p, i);
        for (std::size_t j = 0; j < N; ++j) d[j + N * i] += column;
    }
}

}  // namespace devuzu6
