#include "numkernels/axis_rotation.h"

#include <cmath>

namespace numkernels {

void ROTATION_MATRIX_AXIS(const double axis[3], double angle, double rot[9]) {
    double n[3] = {0.0, 0.0, 1.0};
    if (std::fabs(axis[0]) <= 1e-10 && std::fabs(axis[1]) <= 1e-10) {
        if (axis[2] < 0.0) n[2] = -1.0;
    } else {
        const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (int k = 0; k < 3; ++k) n[k] = axis[k] / length;
    }
    // R = cos w I + sin w [n]x + (1 - cos w) n n^T
    const double c = std::cos(angle), s = std::sin(angle), v = 1.0 - c;
    const auto at = [rot](int row, int column) -> double& { return rot[row + 3 * column]; };
    at(0, 0) = c + v * n[0] * n[0];
    at(0, 1) = v * n[0] * n[1] - s * n[2];
    at(0, 2) = v * n[0] * n[2] + s * n[1];
    at(1, 0) = v * n[1] * n[0] + s * n[2];
    at(1, 1) = c + v * n[1] * n[1];
    at(1, 2) = v * n[1] * n[2] - s * n[0];
    at(2, 0) = v * n[2] * n[0] - s * n[1];
    at(2, 1) = v * n[2] * n[1] + s * n[0];
    at(2, 2) = c + v * n[2] * n[2];
}

}  // namespace numkernels
