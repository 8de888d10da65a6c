// The rotation about an arbitrary axis against Rodrigues' formula written
// out for the coordinate axes and against its defining properties.
#include "numkernels/axis_rotation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void Apply(const double rot[9], const double p[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = rot[i] * p[0] + rot[i + 3] * p[1] + rot[i + 6] * p[2];
}

TEST(AxisRotation, QuarterTurnsAboutTheCoordinateAxesAreRightHanded) {
    struct Case {
        double axis[3];
        double point[3];
        double expected[3];
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   // x goes to y about +z
        {{0, 0, -3}, {1, 0, 0}, {0, -1, 0}},  // about -z the other way
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},   // a zero axis is +z
        {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // y goes to z about +x
        {{0, 5, 0}, {0, 0, 1}, {1, 0, 0}},   // z goes to x about +y
    };
    for (const Case& c : cases) {
        double rot[9], out[3];
        numkernels::ROTATION_MATRIX_AXIS(c.axis, M_PI / 2, rot);
        Apply(rot, c.point, out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-14) << "axis " << c.axis[0] << c.axis[1] << c.axis[2];
    }
}

TEST(AxisRotation, AGeneralAxisIsKeptAndTheMatrixIsOrthogonal) {
    const double axis[3] = {1, 2, -2};  // length 3
    double rot[9];
    numkernels::ROTATION_MATRIX_AXIS(axis, 0.7, rot);
    double out[3];
    Apply(rot, axis, out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], axis[k], 1e-14);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += rot[k + 3 * i] * rot[k + 3 * j];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
        }
    // The trace of a rotation by w is 1 + 2 cos w.
    EXPECT_NEAR(rot[0] + rot[4] + rot[8], 1 + 2 * std::cos(0.7), 1e-14);
    // A point off the axis turns by +w seen from the axis tip: (e x p) . n > 0.
    const double p[3] = {2, -1, 0};  // perpendicular to the axis
    Apply(rot, p, out);
    const double cross[3] = {p[1] * out[2] - p[2] * out[1], p[2] * out[0] - p[0] * out[2], p[0] * out[1] - p[1] * out[0]};
    EXPECT_GT(cross[0] * axis[0] + cross[1] * axis[1] + cross[2] * axis[2], 0.0);
}

}  // namespace
