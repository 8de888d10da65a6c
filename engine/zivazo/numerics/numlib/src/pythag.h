#pragma once
// sqrt(a^2 + b^2) by the iteration of EIG_PYTHAG, inline for the loops of
// the QR iteration and the Hessenberg reduction (the same operations, so
// the same bits).

#include <algorithm>
#include <cmath>
#include <limits>

namespace numlib::detail {

[[gnu::always_inline]] inline double pythag(double a, double b) {
    // The refinement below stops when the correction no longer changes 4; a
    // NaN ratio (a NaN argument, or two infinite ones) never gets there.
    // Hence the non-finite cases first: a NaN gives NaN, an infinity Inf.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(a) || std::isinf(b)) return std::numeric_limits<double>::infinity();
    double p = std::max(std::abs(a), std::abs(b));
    if (p == 0.0) return 0.0;
    double r = std::min(std::abs(a), std::abs(b)) / p;
    r *= r;
    for (;;) {
        const double t = 4.0 + r;
        if (t == 4.0) break;
        const double s = r / t;
        const double u = 1.0 + 2.0 * s;
        p = u * p;
        r = (s / u) * (s / u) * r;
    }
    return p;
}

}  // namespace numlib::detail
