#pragma once
// Position reduction into the cell spanned by three lattice vectors (the
// lattice routine LIB_MINDIST; kept here until the lattice library provides
// it).

#include <array>

namespace numkernels::detail {

using Vec3 = std::array<double, 3>;

// mode < 0: the fractional coordinates u of tau (tau = u1 a1 + u2 a2 + u3 a3).
// Otherwise each u_k is reduced into [0, 1) (integer part truncated, 1 added
// to a negative remainder); mode 1: the Cartesian position of that reduced u;
// any other mode: the shortest of the eight vectors obtained from it by
// subtracting 0 or 1 times each lattice vector, tried in the order
// (a1, a2) = (0,0), (0,1), (1,0), (1,1), each without and then with a3, a
// candidate replacing the best only when strictly shorter.
Vec3 LIB_MINDIST(const Vec3& a1, const Vec3& a2, const Vec3& a3, const Vec3& tau, int mode);

}  // namespace numkernels::detail
