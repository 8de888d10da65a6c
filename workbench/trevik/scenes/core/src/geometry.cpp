/*
 * Supplies the arithmetic that places scene objects and maps them to the window and back.
 * Rotations go through one column-major 3x3 matrix, which the object placement applies axis by
 * axis between scaling and shifting. The other helpers convert directions to angle pairs, fit a
 * square into a window, and map points through a rectangle or a perspective. The paired functions
 * undo each other, so a change to one side must be mirrored in the other.
 */
#include "trevik/scenes/geometry.h"

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "numkernels/axis_rotation.h"

namespace trevik {

namespace {
constexpr double kPi = 3.141592653589793;
// Rounding can push a quotient such as y / d slightly past 1, where acos would give NaN.
double ClampedAcos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }
}  // namespace

Matrix3 RotationMatrix(double degrees, double ax, double ay, double az) {
    const double theta = degrees / 180.0 * kPi;
    const double c = std::cos(theta), s = std::sin(theta);
    // Rows as they read, stored column by column.
    const auto rows = [](double a, double b, double cc, double d, double e, double f, double g, double h, double i) {
        return Matrix3{a, d, g, b, e, h, cc, f, i};
    };
    // The coordinate axes are matched exactly, which keeps true zeros and ones in the matrix; any
    // other axis goes to the general kernel.
    if (ax == 1 && ay == 0 && az == 0) return rows(1, 0, 0, 0, c, -s, 0, s, c);
    if (ax == 0 && ay == 1 && az == 0) return rows(c, 0, s, 0, 1, 0, -s, 0, c);
    if (ax == 0 && ay == 0 && az == 1) return rows(c, -s, 0, s, c, 0, 0, 0, 1);
    Matrix3 m{};
    const double axis[3] = {ax, ay, az};
    numkernels::ROTATION_MATRIX_AXIS(axis, theta, std::span<double, 9>(m.data(), 9));
    return m;
}

Vec3 RotatePoint(const Vec3& p, double degrees, double ax, double ay, double az) {
    const Matrix3 m = RotationMatrix(degrees, ax, ay, az);
    return {m[0] * p.x + m[3] * p.y + m[6] * p.z, m[1] * p.x + m[4] * p.y + m[7] * p.z,
            m[2] * p.x + m[5] * p.y + m[8] * p.z};
}

// a1 is the angle from +y and a2 the turn from +x towards +z, both in degrees. (0, 0, 1) gives 90
// and 90, which AnglesToVector turns back into the same direction; the length is lost.
void VectorToAngles(double x, double y, double z, double& a1, double& a2) {
    double d = std::sqrt(x * x + y * y + z * z);
    if (std::fabs(d) <= 1e-7) d = 1e-7;
    a1 = ClampedAcos(y / d);
    // Along +y the sine of a1 vanishes and a2 has no meaning, so both become 0 before the division
    // below.
    if (std::fabs(a1) <= 1e-7) {
        a1 = a2 = 0;
        return;
    }
    if (std::fabs(z / d) >= 1e-7) {
        const double sign = z < 0 ? -1.0 : 1.0;
        a2 = sign * ClampedAcos((x / d) / std::sin(a1));
    } else {
        a2 = x >= 0 ? 0.0 : kPi;
    }
    a1 *= 180.0 / kPi;
    a2 *= 180.0 / kPi;
}

Vec3 AnglesToVector(double a1, double a2) {
    const double r1 = a1 / 180.0 * kPi, r2 = a2 / 180.0 * kPi;
    return {std::sin(r1) * std::cos(r2), std::cos(r1), std::sin(r1) * std::sin(r2)};
}

// The result is relative to the corner of rect. A 200 x 100 rect with factor 0.9 gives a side of
// 90 and the square 55, 5, 145, 95.
CRect FitSquareRect(const CRect& rect, double factor) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const double s = std::min(w / 10.0, h / 10.0);
    const int a = fenwic::NINT(10 * s), b = fenwic::NINT(10 * s);
    const int W = fenwic::NINT(a * factor), H = fenwic::NINT(b * factor);
    const int dx = (w - W) / 2, dy = (h - H) / 2;
    return {dx, dy, dx + W, dy + H};
}

CRect NormalizedRect(CRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

Vec3 Placement::Forward(const Vec3& point) const {
    Vec3 p{point.x * scale.x, point.y * scale.y, point.z * scale.z};
    p = RotatePoint(p, angle.z, 0, 0, 1);
    p = RotatePoint(p, angle.y, 0, 1, 0);
    p = RotatePoint(p, angle.x, 1, 0, 0);
    return {p.x + shift.x, p.y + shift.y, p.z + shift.z};
}

// Takes the steps of Forward in reverse order with negated angles. A zero scale cannot be undone,
// so that coordinate stays undivided.
Vec3 Placement::Inverse(const Vec3& point) const {
    Vec3 p{point.x - shift.x, point.y - shift.y, point.z - shift.z};
    p = RotatePoint(p, -angle.x, 1, 0, 0);
    p = RotatePoint(p, -angle.y, 0, 1, 0);
    p = RotatePoint(p, -angle.z, 0, 0, 1);
    const auto divide = [](double v, double s) { return s != 0 ? v / s : v; };
    return {divide(p.x, scale.x), divide(p.y, scale.y), divide(p.z, scale.z)};
}

// wy counts upwards from the window's bottom edge while square is measured downwards, hence height
// - square.bottom.
void WindowMapping::ToWindow(double x, double y, double& wx, double& wy) const {
    const double width = std::fabs(xr - xl), tall = std::fabs(yt - yb);
    wx = square.left + (width != 0 ? (square.right - square.left) * (x - xl) / width : 0.0);
    wy = height - square.bottom + (tall != 0 ? (square.bottom - square.top) * (y - yb) / tall : 0.0);
}

void WindowMapping::FromWindow(double wx, double wy, double& x, double& y) const {
    const int sw = square.right - square.left, sh = square.bottom - square.top;
    x = (sw != 0 ? (wx - square.left) * std::fabs(xr - xl) / sw : 0.0) + xl;
    y = (sh != 0 ? (wy - (height - square.bottom)) * std::fabs(yt - yb) / sh : 0.0) + yb;
}

// Points at z = near keep their x and y. With eye 10 and near 5, a point at z = 0 shrinks by 5 /
// 10; z is kept so that UnprojectPerspective can double it again.
Vec3 ProjectPerspective(const Vec3& p, double eye, double near) {
    const double depth = eye - p.z;
    if (depth <= 1e-12) return p;
    const double k = (eye - near) / depth;
    return {p.x * k, p.y * k, p.z};
}

Vec3 UnprojectPerspective(double x, double y, double z, double eye, double near) {
    const double n = eye - near;
    if (eye - z <= 1e-12 || std::fabs(n) <= 1e-12) return {x, y, z};
    const double k = (eye - z) / n;
    return {x * k, y * k, z};
}

}  // namespace trevik
