#pragma once
// Geometry of 3D scene objects that needs no OpenGL: rotations, the
// placement of an object as the position pass applies it, the mapping
// between view units and window pixels, the viewport square of a view, and
// angles of a direction.  Window coordinates count y upwards from the
// bottom of the view's client area (as OpenGL does); client coordinates
// count it downwards.

#include <array>

#include "platform/geometry.h"

namespace trevik {

using platform::CPoint;
using platform::CRect;

struct Vec3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// The nine elements of a rotation, column by column: the rotated point is
// (m0 x + m3 y + m6 z, m1 x + m4 y + m7 z, m2 x + m5 y + m8 z).
using Matrix3 = std::array<double, 9>;

// The right-handed rotation by `degrees` about the axis, as glRotated
// applies it; the three unit axes are built here, every other axis by the
// shared kernel.
Matrix3 RotationMatrix(double degrees, double ax, double ay, double az);
Vec3 RotatePoint(const Vec3& point, double degrees, double ax, double ay, double az);

// The polar angle a1 from +y and the azimuth a2 of a direction, in degrees;
// (0, 1, 0) gives (0, 0) and (-1, 0, 0) gives (90, 180).  The arguments of
// acos are kept within [-1, 1].
void VectorToAngles(double x, double y, double z, double& a1, double& a2);
Vec3 AnglesToVector(double a1, double a2);

// The largest centred square of the rectangle, scaled by `factor`, relative
// to the rectangle's own origin: 300 x 200 with 0.98 gives the side 196 at
// (52, 2).
CRect FitSquareRect(const CRect& rect, double factor);

// left <= right and top <= bottom.
CRect NormalizedRect(CRect rect);

// An object's placement at one time: scale (static size times time
// scaling), rotation (time rotation plus static angle, degrees) and
// translation (time shift plus static offset).
struct Placement {
    Vec3 scale{1, 1, 1};
    Vec3 angle{};
    Vec3 shift{};
    // Scale, rotate about z, then y, then x, then translate: the order in
    // which glTranslated, glRotated (x, y, z) and glScaled act on a point.
    Vec3 Forward(const Vec3& point) const;
    // Undoes Forward; a scale of 0 leaves that coordinate as it is.
    Vec3 Inverse(const Vec3& point) const;
};

// View units (the scene's limits divided by the view's zoom) to window
// pixels of the viewport square and back.  A degenerate extent (left equal
// to right, top to bottom) maps to the square's left or bottom edge.
struct WindowMapping {
    double xl = -1, xr = 1, yt = 1, yb = -1;
    CRect square;      // client coordinates of the viewport square
    int height = 0;    // client-area height H
    void ToWindow(double x, double y, double& wx, double& wy) const;
    void FromWindow(double wx, double wy, double& x, double& y) const;
};

// The eight corners of a box: 1 to 4 the front face, 5 to 8 the back face,
// each top-left, bottom-left, bottom-right, top-right (index 0 is corner 1).
using BoxCorners = std::array<Vec3, 8>;

// Perspective projection of the scene onto its near plane: with the eye
// distance e and the near limit n (both in view units), a point at depth z
// shows at (x, y) (e - n) / (e - z); Unproject takes the depth from the
// box.  Points at or behind the eye keep their x and y.
Vec3 ProjectPerspective(const Vec3& point, double eye, double near);
Vec3 UnprojectPerspective(double x, double y, double z, double eye, double near);

}  // namespace trevik
