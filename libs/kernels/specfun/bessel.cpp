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
// j_l(x) for l > x, where j_l decays with l and the upward recurrence would
// amplify the growing solution n_l: Miller's downward recurrence from an
// order far enough beyond the turning point that the start values no longer
// matter, normalised with the exact j_0 (or j_1 where j_0 is near a zero).
// Values are rescaled by 2^-600 when they grow large; rescalings after order
// l is passed are counted and undone in the result.
double miller_bessel(int l, double x) {
    constexpr int rescale_bits = 600;
    const double big = std::ldexp(1.0, rescale_bits);
    const int start = l + 30 + static_cast<int>(x);
    double above = 0.0;  // f(k+1)
    double here = 1.0;   // f(k)
    double at_l = 0.0;
    int rescalings = 0;  // those made after f(l) was recorded
    for (int k = start; k >= 1; --k) {
        const double below = (2 * k + 1) / x * here - above;
        above = here;
        here = below;
        if (std::abs(here) > big) {
            here = std::ldexp(here, -rescale_bits);
            above = std::ldexp(above, -rescale_bits);
            if (k - 1 < l) ++rescalings;
        }
        if (k - 1 == l) at_l = here;
    }
    // Now here = f(0) and above = f(1).
    const double s = std::sin(x);
    const double ratio = (x < 1.0 || std::abs(s) >= 0.5) ? (s / x) / here
                                                         : ((s / x - std::cos(x)) / x) / above;
    return std::ldexp(at_l * ratio, -rescale_bits * rescalings);
}

// j_0 .. j_l by the upward recurrence from the exact j_0 and j_1: stable
// while l <= x, where both solutions oscillate with similar amplitude.
double upward_bessel(int l, double x) {
    double previous = std::sin(x) / x;
    if (l == 0) return previous;
    double current = (previous - std::cos(x)) / x;
    for (int k = 1; k < l; ++k) {
        const double next = (2 * k + 1) / x * current - previous;
        previous = current;
        current = next;
    }
    return current;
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
    if (x < 1e-8) result = l == 0 ? 1.0 : 0.0;  // j_0(0) = 1, higher orders vanish
    else if (l == 0 || l <= x) result = upward_bessel(l, x);
    else result = miller_bessel(l, x);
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
