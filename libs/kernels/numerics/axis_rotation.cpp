/*
 * Scales the axis to a unit vector n, then fills the matrix entry by entry from n and the angle.
 */
#include "numkernels/axis_rotation.h"

#include <cmath>

namespace numkernels {

void ROTATION_MATRIX_AXIS(std::span<const double, 3> AXIS, double ANGLE, std::span<double, 9> ROT) {
    double n[3] = {0.0, 0.0, 1.0};
    if (std::fabs(AXIS[0]) <= 1e-10 && std::fabs(AXIS[1]) <= 1e-10) {
        if (AXIS[2] < 0) n[2] = -1.0;
    } else {
        // An x or y part beyond 1e-10 leads here, so length cannot be zero.
        const double length = std::sqrt(AXIS[0] * AXIS[0] + AXIS[1] * AXIS[1] + AXIS[2] * AXIS[2]);
        for (int k = 0; k < 3; ++k) n[k] = AXIS[static_cast<std::size_t>(k)] / length;
    }
    // cos w I + sin w [n]x + (1 - cos w) n n^T
    const double c = std::cos(ANGLE), s = std::sin(ANGLE), t = 1.0 - c;
    const double cross[3][3] = {{0.0, -n[2], n[1]}, {n[2], 0.0, -n[0]}, {-n[1], n[0], 0.0}};
    // About +z by a quarter turn, ROT[1] = s * n[2] = 1: x turns into y.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ROT[static_cast<std::size_t>(i + 3 * j)] = (i == j ? c : 0.0) + s * cross[i][j] + t * n[i] * n[j];
}

}  // namespace numkernels
