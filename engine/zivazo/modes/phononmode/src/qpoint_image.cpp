/*
 * Replaces a wave vector by a shortest equivalent one, where equivalent means differing by whole
 * multiples of the three vectors b. It is a descent: each round tries the 124 neighbouring
 * translations of the current best vector, and the search ends with the first round that finds
 * nothing shorter.
 */
#include "phononmode/qpoint_image.h"

#include <algorithm>
#include <cmath>

namespace phononmode {

Vec3 shortest_qpoint(const Vec3& q, const std::array<Vec3, 3>& b) {
    auto len2 = [](const Vec3& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
    const double scale = std::sqrt(std::max({len2(b[0]), len2(b[1]), len2(b[2])}));
    // An image counts as shorter only beyond this margin, so rounding cannot make two equally long
    // images replace each other for ever. Ties keep the input: with unit cubic b, q = (0.5, 0, 0)
    // stays although (-0.5, 0, 0) is as long.
    const double margin = 1e-8 * scale;
    Vec3 best = q;
    // Steps of up to two translations along each vector, repeated until no
    // image is shorter: a far representative comes in a few rounds.
    for (bool moved = true; moved;) {
        moved = false;
        // The offsets of a round are all taken from this fixed start while best moves. With unit
        // cubic b, 2.7 along one axis goes to 0.7, then to -0.3, and the third round ends the
        // search.
        const Vec3 from = best;
        double best_len = std::sqrt(len2(best));
        for (int n1 = -2; n1 <= 2; ++n1)
            for (int n2 = -2; n2 <= 2; ++n2)
                for (int n3 = -2; n3 <= 2; ++n3) {
                    if (n1 == 0 && n2 == 0 && n3 == 0) continue;
                    Vec3 c{};
                    for (int i = 0; i < 3; ++i)
                        c[static_cast<std::size_t>(i)] = from[static_cast<std::size_t>(i)] + n1 * b[0][static_cast<std::size_t>(i)] +
                                                         n2 * b[1][static_cast<std::size_t>(i)] + n3 * b[2][static_cast<std::size_t>(i)];
                    const double l = std::sqrt(len2(c));
                    if (l < best_len - margin) {
                        best = c;
                        best_len = l;
                        moved = true;
                    }
                }
    }
    return best;
}

}  // namespace phononmode
