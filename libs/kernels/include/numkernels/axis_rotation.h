#pragma once
// The rotation of points by an angle about an arbitrary axis, as the scene
// objects and the fits use it.

namespace numkernels {

// rot (3 x 3, column by column: rot[i + 3 j] is row i, column j) becomes the
// right-handed rotation by `angle` radians about axis (any length).  An axis
// whose x and y lie within 1e-10 of 0 is the z axis, of the sign of its z
// (a zero axis gives the rotation about +z).  Never fails.
void ROTATION_MATRIX_AXIS(const double axis[3], double angle, double rot[9]);

}  // namespace numkernels
