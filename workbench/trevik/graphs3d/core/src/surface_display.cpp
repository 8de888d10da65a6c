/*
 * Blends colours linearly along a value scale and thins out points that crowd ones already
 * accepted.
 */
#include "trevik/graphs3d/surface_display.h"

#include <algorithm>
#include <cmath>

namespace trevik {

Colour ColourScale::At(double v) const {
    const double lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
    // Dividing by the signed range lets a scale run backwards: min_value 10, max_value 0 and v 2
    // give 0.8.
    const double w = (std::clamp(v, lo, hi) - min_value) / (max_value - min_value);
    Colour c{};
    for (std::size_t i = 0; i < 4; ++i) c[i] = min_colour[i] + (max_colour[i] - min_colour[i]) * w;
    return c;
}

// Distance is the sum of the axis differences; a d of zero or less keeps even coincident points.
bool TooClose(const std::vector<P3>& accepted, const P3& p, double d) {
    if (d <= 0) return false;
    for (const P3& q : accepted)
        if (std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) <= d) return true;
    return false;
}

}  // namespace trevik
