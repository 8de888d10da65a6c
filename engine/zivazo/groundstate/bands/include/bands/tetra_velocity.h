#pragma once
// Band velocity inside one tetrahedron: the gradient of the linear
// interpolant of the four corner energies.

#include <array>

namespace bands {

using Corners = std::array<std::array<double, 3>, 4>;  // corner, then x y z
using Vec3 = std::array<double, 3>;

// Singular tetrahedra met by the velocity solves of one integration; the
// caller reports the count.
struct VelocityFailures {
    int count = 0;
};

// GETVEL: v with (k_i - k_4) . v = e_i - e_4, i = 1..3.  A tetrahedron of
// zero volume has no gradient: it prints "<GETVEL>: SIMQ FAILS", returns
// v = 0 (never a half-reduced solve) and false, and adds one to `failures`.
bool GETVEL(const std::array<double, 4>& e, const Corners& k, Vec3& v, VelocityFailures* failures = nullptr);

}  // namespace bands
