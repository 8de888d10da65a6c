#pragma once
// Three-vectors and 3 x 3 matrices of the lattice code.  A Mat3 holds three
// vectors as columns (translations a1, a2, a3 or b1, b2, b3), so m[i] is the
// i-th column and m[i][k] its Cartesian component k.

#include <array>
#include <cmath>

namespace lattice {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

inline double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
inline double norm(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
inline Vec3 operator+(const Vec3& u, const Vec3& v) { return {u[0] + v[0], u[1] + v[1], u[2] + v[2]}; }
inline Vec3 operator-(const Vec3& u, const Vec3& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
inline Vec3 operator*(double s, const Vec3& v) { return {s * v[0], s * v[1], s * v[2]}; }

// t[0] . (t[1] x t[2])
inline double triple(const Mat3& t) { return dot(t[0], cross(t[1], t[2])); }

// i1 t1 + i2 t2 + i3 t3
inline Vec3 combine(const Mat3& t, double i1, double i2, double i3) {
    Vec3 v{};
    for (int k = 0; k < 3; ++k) v[k] = i1 * t[0][k] + i2 * t[1][k] + i3 * t[2][k];
    return v;
}

// The reciprocal translations of the columns of a, with b_i . a_j = delta_ij.
inline Mat3 reciprocal(const Mat3& a) {
    const double det = triple(a);
    Mat3 b{cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1])};
    for (auto& col : b)
        for (double& x : col) x /= det;
    return b;
}

// nint: nearest integer, halves away from zero.
inline long nint(double x) { return std::lround(x); }

}  // namespace lattice
