/*
 * Finds the four weights that express a point as a mix of a tetrahedron's corners, by Cramer's
 * rule on the three edges leaving corner 0.
 */
#include <array>

#include "numkernels/simplex.h"
#include "numlib/helpers.h"

namespace numkernels {

void LIB_TETBARY(std::span<const double, 12> vert, std::span<const double, 3> pt, std::span<double, 4> wgt) {
    using V = std::array<double, 3>;
    auto edge = [&](int k) { return V{vert[3 * k] - vert[0], vert[3 * k + 1] - vert[1], vert[3 * k + 2] - vert[2]}; };
    auto dot = [](const V& u, const V& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const V a = edge(1), b = edge(2), c = edge(3);
    const V d = {pt[0] - vert[0], pt[1] - vert[1], pt[2] - vert[2]};
    V m1{}, m2{}, m3{};
    numlib::LIB_CROSS(m1, b, c);
    numlib::LIB_CROSS(m2, c, a);
    numlib::LIB_CROSS(m3, a, b);
    const double volume = dot(a, m1);  // six times the signed volume
    // The corners must not be coplanar, or the divisor is zero. Its sign follows the corner order
    // and cancels here.
    wgt[1] = dot(d, m1) / volume;
    wgt[2] = dot(d, m2) / volume;
    wgt[3] = dot(d, m3) / volume;
    // Taken as the remainder, so the weights sum to one up to rounding.
    wgt[0] = 1.0 - wgt[1] - wgt[2] - wgt[3];
}

}  // namespace numkernels
