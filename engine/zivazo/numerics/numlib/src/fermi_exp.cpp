/*
 * Evaluates the Fermi occupation for energy e and temperature t, and an exponential, both with the
 * exponent clamped to a symmetric range.
 */
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>

namespace numlib {

double LIB_FERMI(double e, double t) {
    if (t > 0.0) {
        const double x = std::clamp(e / t, -kExpArgumentLimit, kExpArgumentLimit);
        return 1.0 / (std::exp(x) + 1.0);
    }
    if (t == 0.0) {
        if (e < 0.0) return 1.0;
        if (e == 0.0) return 0.5;
        return 0.0;
    }
    return 0.0;  // negative or not-a-number temperature
}

double LIB_EXPCUT(double x) {
    // NaN has no order for the clamp, so exp propagates it.
    if (std::isnan(x)) return std::exp(x);
    return std::exp(std::clamp(x, -kExpArgumentLimit, kExpArgumentLimit));
}

}  // namespace numlib
