#pragma once
// The rotation by an angle about an arbitrary axis, for the 3D scene
// objects (which build the matrices of the three coordinate axes
// themselves) and anything else that turns points about an axis.

#include <span>

namespace numkernels {

// ROT (column-major, ROT(i, j) at i + 3 (j - 1)) becomes the right-handed
// rotation by ANGLE radians about AXIS (any length): a point p turns into
// ROT p.  An axis whose x and y parts are both within 1e-10 of 0 is the
// z axis, +z when its z part is >= 0 (also for the zero axis) and -z
// otherwise.  No status, no state: it may run in any thread.
void ROTATION_MATRIX_AXIS(std::span<const double, 3> AXIS, double ANGLE, std::span<double, 9> ROT);

}  // namespace numkernels
