// Gautschi's algorithm for w(z) in the first quadrant: inside the region
// |y| < 4.29, |x| < 5.33 a truncated Taylor series of w about z + i h is
// summed together with the continued fraction that supplies its derivatives;
// outside, the continued fraction (Laplace's) with N = 8 terms alone.
#include <cmath>

#include "numkernels/error_functions.h"

namespace numkernels {

namespace {
constexpr double two_over_sqrt_pi = 1.12837916709551;
}  // namespace

cplx LIB_FADDEEVA(cplx arg) {
    const double x0 = arg.real();
    const double y0 = arg.imag();
    const double x = std::abs(x0);
    const double y = std::abs(y0);

    double h = 0.0;
    double h2 = 0.0;
    int k_taylor = 0;
    int n_fraction = 8;
    double lambda = 0.0;
    bool fraction_only = true;
    if (y < 4.29 && x < 5.33) {
        const double s = (1.0 - y / 4.29) * std::sqrt(1.0 - x * x / 28.41);
        h = 1.6 * s;
        h2 = 2.0 * h;
        k_taylor = 6 + static_cast<int>(23.0 * s);
        n_fraction = 9 + static_cast<int>(21.0 * s);
        lambda = std::pow(h2, k_taylor);
        fraction_only = (lambda == 0.0);
    }

    double r1 = 0.0, r2 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int n = n_fraction; n >= 0; --n) {
        const double t1 = y + h + (n + 1) * r1;
        const double t2 = x - (n + 1) * r2;
        const double c = 0.5 / (t1 * t1 + t2 * t2);
        r1 = c * t1;
        r2 = c * t2;
        if (h > 0.0 && n <= k_taylor) {
            const double t = lambda + s1;
            const double s1_new = r1 * t - r2 * s2;
            s2 = r2 * t + r1 * s2;
            s1 = s1_new;
            lambda /= h2;
        }
    }
    double u = two_over_sqrt_pi * (fraction_only ? r1 : s1);
    const double v = two_over_sqrt_pi * (fraction_only ? r2 : s2);
    if (y == 0.0) u = std::exp(-x * x);  // Re w on the real axis exactly

    if (y0 < 0.0) {
        // w(-z) = 2 exp(-z^2) - w(z), with w(-conj z) = conj w(z).
        const cplx zq(x, y);
        const cplx w = 2.0 * std::exp(-(zq * zq)) - cplx(u, v);
        return x0 > 0.0 ? std::conj(w) : w;
    }
    return x0 < 0.0 ? cplx(u, -v) : cplx(u, v);
}

}  // namespace numkernels
