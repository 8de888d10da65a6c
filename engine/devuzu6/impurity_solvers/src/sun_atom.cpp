#include "impurity_solvers/sun_atom.h"

#include "engine/run_stop.h"
#include "numlib/cfinv.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace devuzu6 {

void SUNATM_RATLOG(int n, std::span<const double> a, std::span<const double> b, std::span<double> x,
                   std::span<double> r) {
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        r[i] = b[i] != 0.0 ? b[i + 1] / b[i] : 0.0;
        x[i] = a[i] != 0.0 && a[i + 1] != 0.0 ? std::log(std::abs(a[i + 1] / a[i])) : 0.0;
    }
    x[static_cast<std::size_t>(n)] = 0.0;
    r[static_cast<std::size_t>(n)] = 0.0;
}

void SUNATM_RATEXP(int n, std::span<double> a, std::span<double> b, std::span<const double> x,
                   std::span<const double> r) {
    double av = a[0], bv = b[0];
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        bv *= r[i];
        b[i + 1] = bv;
        av *= std::exp(x[i]);
        a[i + 1] = av;
    }
}

void SUNATM_VMAT(int n, std::complex<double> z, std::span<const double> e, double mu, std::span<const double> binom,
                 std::span<const double> p, std::span<const std::complex<double>> h,
                 std::span<std::complex<double>> v) {
    if (n < 1) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<std::complex<double>> a(N * N);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) a[i + N * j] = -h[i + N * j];
    for (std::size_t j = 0; j < N; ++j) a[j + N * j] = z - h[j + N * j] - (e[j] + mu);
    std::vector<int> ipiv(N);
    int info = 0;
    numlib::LIB_CFINV(n, a, n, ipiv, info);
    if (info != 0) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    std::vector<double> w(N);
    for (std::size_t j = 0; j < N; ++j) w[j] = binom[j + (N + 1) * (N - 1)] * (p[j] + p[j + 1]);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) v[i + N * j] = w[i] * w[j] * (a[i + N * j] * w[j]);
}

}  // namespace devuzu6
