/*
 * Linear interpolation on a mesh of n intervals: weights of a point on its nodes, and projection
 * of interval moments on a node's hat function.
 */
#include "chiq/mesh_weights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace chiq {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void FLX_MESHWGT(int n, std::span<const double> w, double x, std::span<double> c) {
    if (n < 0) return;
    std::fill(c.begin(), c.begin() + n + 1, 0.0);
    if (x == w[0]) c[0] = 1.0;
    // Left-open intervals count a shared node once and skip repeated nodes; nodes 0, 1, 3 and x =
    // 2 give weights 0, 0.5, 0.5.
    for (int i = 0; i < n; ++i)
        if (w[at(i)] < x && x <= w[at(i + 1)]) {
            const double t = (x - w[at(i)]) / (w[at(i + 1)] - w[at(i)]);
            c[at(i)] += 1.0 - t;
            c[at(i + 1)] += t;
        }
}

void FLX_NODEPROJ(std::span<const double> D, int m, double lo, double hi, std::span<const double> w, int n, double x0,
                  double& r) {
    if (m == 0) return;
    r = 0.0;
    const std::size_t ld = at(m + 1);
    for (int i = 0; i < n; ++i) {
        const double a = w[at(i)], b = w[at(i + 1)];
        if (!(lo <= a && b <= hi)) continue;
        const double d = b - a;
        if (!(d > 0.0)) continue;  // no interval, no hat
        const double d0 = D[ld * at(i)], d1 = D[1 + ld * at(i)];
        // Falling half of the hat, (b - w) / d, since b / d = a / d + 1.
        if (std::abs(a - x0) <= 1e-12) r += (a / d + 1.0) * d0 - d1 / d;
        if (std::abs(b - x0) <= 1e-12) r += -(a / d) * d0 + d1 / d;
    }
}

}  // namespace chiq
