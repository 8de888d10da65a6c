/*
 * Weights for piecewise linear interpolation: one function integrates the tent around a node from
 * given interval moments, the other interpolates at a point.
 */
#include "flex/flx_weights.h"

#include <cmath>

namespace flex {

double FLX_TENTWGT(std::span<const double> m, std::span<const double> x, double lower, double upper, double node) {
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < x.size() && 2 * k + 1 < m.size(); ++k) {
        const double a = x[k], b = x[k + 1];
        if (a < lower || b > upper) continue;
        const double d = b - a;
        if (!(d > 0.0)) continue;  // no interval, no tent
        const double I0 = m[2 * k], I1 = m[2 * k + 1];
        // Falling side, (b - x) / d, written with b / d = 1 + a / d; I0 and I1 are the moments of
        // 1 and x.
        if (std::abs(a - node) <= 1e-12) sum += (1.0 + a / d) * I0 - I1 / d;
        if (std::abs(b - node) <= 1e-12) sum += -(a / d) * I0 + I1 / d;
    }
    return sum;
}

std::vector<double> FLX_LININTWGT(int n, std::span<const double> x, double p) {
    std::vector<double> w(static_cast<std::size_t>(std::max(n, -1) + 1), 0.0);
    if (n == 0 && !x.empty() && p == x[0]) w[0] = 1.0;
    for (std::size_t k = 0; k + 1 < w.size() && k + 1 < x.size(); ++k) {
        // Outside the grid all weights stay zero. Between 1 and 3, p = 1.5 gives 0.75 and 0.25.
        if (p < x[k] || p > x[k + 1]) continue;
        const double t = x[k + 1] > x[k] ? (p - x[k]) / (x[k + 1] - x[k]) : 0.0;
        w[k] = 1.0 - t;
        w[k + 1] = t;
        break;
    }
    return w;
}

}  // namespace flex
