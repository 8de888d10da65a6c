/*
 * Integrates functions tabulated at equal steps h by Simpson's rule. One template builds the
 * running integral for real and complex data, and csimpson_total forms the same sums but returns
 * just the end value. These accept any number of points and close an even count with a trapezoid.
 * The two weighted product integrals run over points 0..n instead and stop the run unless n is
 * even and at least 2.
 */
#include "radial/quadrature.h"

#include "simpson_weights.h"

#include <cmath>

namespace radial {
namespace {

// fi needs as many entries as f and must not overlap it, since earlier values of f are read after
// fi is written.
template <class T>
void simpson(double h, std::span<const T> f, std::span<T> fi) {
    const int n = static_cast<int>(f.size());
    if (n < 1) return;
    auto F = [&](int k) { return f[static_cast<std::size_t>(k - 1)]; };  // 1-based
    auto FI = [&](int k) -> T& { return fi[static_cast<std::size_t>(k - 1)]; };
    FI(1) = T(0.0);
    if (n == 1) return;
    if (n == 2) {
        FI(2) = h * (F(1) + F(2)) / 2.0;
        return;
    }
    // The first interval of the parabola through three points: for f = 0, 1, 4 and h = 1 it gives
    // (16 − 8)/24 = 1/3.
    FI(2) = (h / 24.0) * (10.0 * F(1) + 16.0 * F(2) - 2.0 * F(3));
    T sum = F(1) + 4.0 * F(2) + F(3);
    FI(3) = (h / 3.0) * sum;
    for (int k = 5; k <= n; k += 2) {
        const T lk = F(k - 2) + 4.0 * F(k - 1) + F(k);
        sum += lk;
        FI(k) = (h / 3.0) * sum;
        // The cubic through four points gives the left half of the panel. q rescales it so that
        // both halves add up to the panel's Simpson value; a constant f = 1 has 8 · 6 / 48 = 1. At
        // k = n there is no point k + 1, so q stays 1.
        const T ok = 13.0 * (F(k - 2) + F(k - 1)) - F(k - 3) - F(k);
        T q = T(1.0);
        if (k < n) {
            const T rk = 12.0 * (F(k - 2) + F(k)) + 26.0 * F(k - 1) - F(k - 3) - F(k + 1);
            // Two halves whose estimates cancel keep the unscaled estimate.
            if (std::abs(rk) > 1e-20) q = 8.0 * lk / rk;
        }
        FI(k - 1) = FI(k - 2) + (h / 24.0) * ok * q;
    }
    if (n % 2 == 0) FI(n) = FI(n - 1) + h * (F(n - 1) + F(n)) / 2.0;
}

}  // namespace

void LIB_SIMPSON(double h, std::span<const double> f, std::span<double> fi) { simpson<double>(h, f, fi); }
void LIB_SIMPSON2(double h, std::span<const double> f, std::span<double> fi) { simpson<double>(h, f, fi); }
void LIB_CSIMPSON(double h, std::span<const std::complex<double>> f, std::span<std::complex<double>> fi) {
    simpson<std::complex<double>>(h, f, fi);
}

std::complex<double> csimpson_total(double h, std::span<const std::complex<double>> f) {
    using T = std::complex<double>;
    const int n = static_cast<int>(f.size());
    if (n <= 1) return T(0.0);
    auto F = [&](int k) { return f[static_cast<std::size_t>(k - 1)]; };  // 1-based, as in simpson()
    if (n == 2) return h * (F(1) + F(2)) / 2.0;
    T sum = F(1) + 4.0 * F(2) + F(3);
    // With an even n the loop ends at n − 1, and the last interval is added as a trapezoid.
    int last = 3;
    for (int k = 5; k <= n; k += 2) {
        sum += F(k - 2) + 4.0 * F(k - 1) + F(k);
        last = k;
    }
    const T odd_end = (h / 3.0) * sum;
    return last == n ? odd_end : odd_end + h * (F(n - 1) + F(n)) / 2.0;
}

double CORSCH_AUX(std::span<const double> f, std::span<const double> g, int n, double h, std::span<const double> w) {
    detail::require_even_mesh("CORSCH_AUX", n);
    double s = 0.0;
    for (int i = 0; i <= n; ++i) s += detail::simpson_weight(i, n) * f[i] * g[i] * w[i];
    return 0.3333333333333333 * h * s;
}

// g enters as it stands, without complex conjugation.
std::complex<double> RAD_NORMAUX(std::span<const double> f, std::span<const std::complex<double>> g, int n, double h,
                                 std::span<const double> w) {
    detail::require_even_mesh("RAD_NORMAUX", n);
    std::complex<double> s = 0.0;
    for (int i = 0; i <= n; ++i) s += detail::simpson_weight(i, n) * f[i] * g[i] * w[i];
    return 0.333333333333333 * h * s;
}

}  // namespace radial
