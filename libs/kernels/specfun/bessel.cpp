// Spherical Bessel j_l, and the scaled Neumann and decaying Hankel functions,
// for l = 0..20.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "kernels/specfun.h"

namespace kernels {

namespace {

constexpr int max_order = 20;
constexpr int max_start = 26;  // highest start order of the downward recurrence

// j_0 .. j_l for 0 <= x <= 10 by downward recurrence from a two-term power
// series start, scaled with the sum rule sum (2k+1) j_k^2 = 1.
void downward_bessel(int l, double x, std::array<double, max_start + 1>& v) {
    v.fill(0.0);
    if (x < 1e-8) {
        v[0] = 1.0;
        return;
    }
    // Start order from the size of x; at and above x = 1 the logarithm is not
    // negative and the highest start is used (no division by log10(1) = 0).
    int start = max_start;
    const double lg = std::log10(x);
    if (lg < 0.0) {
        const double q = -24.0 / lg;
        if (q >= 1.0 && q <= max_start) start = static_cast<int>(q);
    }
    const double x2 = x * x;
    // (2n+1)!! for the start order, reduced as n falls.
    double dfact = 1.0;
    for (int k = 3; k <= 2 * start + 1; k += 2) dfact *= k;

    int n = start;
    double a_n = 0.0;
    for (; n >= 1; --n) {
        a_n = std::pow(x, n) / dfact * (1.0 - x2 / (2.0 * (2 * n + 3)));
        if (a_n != 0.0) break;
        dfact /= (2 * n + 1);
    }
    if (n < 1) {  // cannot happen for x >= 1e-8; keep j_0 = 1 as for tiny x
        v[0] = 1.0;
        return;
    }
    dfact /= (2 * n + 1);  // now (2n-1)!!
    std::array<double, max_start + 1> a{};
    a[n] = a_n;
    a[n - 1] = std::pow(x, n - 1) / dfact * (1.0 - x2 / (2.0 * (2 * n + 1)));
    double sum = (2 * n + 1) * a[n] * a[n] + (2 * n - 1) * a[n - 1] * a[n - 1];
    for (int k = n - 2; k >= 0; --k) {
        a[k] = (2 * k + 3) / x * a[k + 1] - a[k + 2];
        sum += (2 * k + 1) * a[k] * a[k];
    }
    const double scale = 1.0 / std::sqrt(sum);
    for (int k = 0; k <= std::min(l, n); ++k) v[k] = a[k] * scale;
}

}  // namespace

bool real_to_int(double value, int& n) {
    if (std::isnan(value)) return false;
    const double rounded = std::trunc(value < 0.0 ? value - 0.5 : value + 0.5);
    if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX)) return false;
    n = static_cast<int>(rounded);
    return true;
}

void LIB_SPHBES(int l, double x, double& result, int& flag) {
    flag = 1;
    if (l < 0 || l > max_order || !(x >= 0.0)) return;
    std::array<double, max_start + 1> v{};
    if (x > 10.0) {
        v[0] = std::sin(x) / x;
        v[1] = std::sin(x) / (x * x) - std::cos(x) / x;
        for (int k = 1; k < l; ++k) v[k + 1] = (2 * k + 1) / x * v[k] - v[k - 1];
    } else {
        downward_bessel(l, x, v);
    }
    result = v[l];
    flag = 0;
}

namespace {

// The real-order entries: l arrives as a real and is rounded half away from
// zero; an order that is no integer at all is refused like any bad order.
template <class Kernel>
void with_integer_order(double l, double x, double& result, int& flag, Kernel kernel) {
    int order = 0;
    flag = 1;
    if (!real_to_int(l, order)) return;
    kernel(order, x, result, flag);
}

// The upward recurrence of the scaled Neumann and decaying Hankel functions,
// v(k+2) = v(k+1)/x + sign v(k)/((2k+1)(2k+3)); they differ only in their
// start values v(0), v(1) (taken once x is known to be positive) and the sign.
template <class Start>
void scaled_upward(int l, double x, double sign, Start start, double& result, int& flag) {
    flag = 1;
    if (l < 0 || l > max_order || !(x > 0.0)) return;
    std::array<double, max_order + 2> v{};
    start(x, v[0], v[1]);
    for (int k = 0; k + 2 <= l; ++k) v[k + 2] = v[k + 1] / x + sign * v[k] / ((2 * k + 1) * (2 * k + 3));
    result = v[l];
    flag = 0;
}

}  // namespace

void LIB_SPHBES(double l, double x, double& result, int& flag) {
    with_integer_order(l, x, result, flag, [](int n, double y, double& r, int& f) { LIB_SPHBES(n, y, r, f); });
}

void LIB_NEUMANS(int l, double x, double& result, int& flag) {
    const auto start = [](double y, double& v0, double& v1) {
        v0 = std::cos(y) / y;
        v1 = (std::sin(y) + v0) / y;
    };
    scaled_upward(l, x, -1.0, start, result, flag);
}

void LIB_NEUMANS(double l, double x, double& result, int& flag) {
    with_integer_order(l, x, result, flag, [](int n, double y, double& r, int& f) { LIB_NEUMANS(n, y, r, f); });
}

void LIB_HANKELS(int l, double x, double& result, int& flag) {
    const auto start = [](double y, double& v0, double& v1) {
        v0 = std::exp(-y) / y;
        v1 = (1.0 / y + 1.0) * v0;
    };
    scaled_upward(l, x, 1.0, start, result, flag);
}

void LIB_HANKELS(double l, double x, double& result, int& flag) {
    with_integer_order(l, x, result, flag, [](int n, double y, double& r, int& f) { LIB_HANKELS(n, y, r, f); });
}

}  // namespace kernels
