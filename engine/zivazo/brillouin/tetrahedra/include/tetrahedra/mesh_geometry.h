#pragma once
// Geometry of the two-mesh tetrahedron integration: grid positions, the
// interpolation (barycentric) coordinates of a point in a coarse
// tetrahedron, and the test whether a fine tetrahedron lies inside one.

#include "tetrahedra/band_pass.h"

#include <array>
#include <string_view>

namespace tetrahedra {

using Vec3 = std::array<double, 3>;

// Cartesian position of grid point (i1, i2, i3): scale times the sum of the
// steps.
inline Vec3 position(const TetraGrid& g, double scale, int i1, int i2, int i3) {
    Vec3 k{};
    for (int c = 0; c < 3; ++c) k[c] = scale * (i1 * g.step[0][c] + i2 * g.step[1][c] + i3 * g.step[2][c]);
    return k;
}

// Dual vectors of a coarse tetrahedron with corners k: lambda_n =
// a_n . (q - k1) are the interpolation coordinates of q for corners 2, 3, 4.
// A tetrahedron of zero volume (|det| <= 1e-10) stops the run with
// `zero_volume_message`.
std::array<Vec3, 3> dual_vectors(const std::array<Vec3, 4>& k, std::string_view zero_volume_message);

// The fine tetrahedron `ftet` of the fine cell at grid origin f: its point
// numbers p and the coordinates lam of its corners in the coarse
// tetrahedron; false (at the first corner outside) when it does not lie in
// the coarse tetrahedron, up to `tolerance` in each coordinate (kAnyPlace:
// wherever it lies).  A corner without a point number stops the run in
// `routine`.
inline constexpr double kInsideTolerance = 1e-10;
inline constexpr double kAnyPlace = 1e300;
bool inside_coarse(const TetraGrid& fg, double scale, const std::array<int, 3>& f,
                   const std::array<std::array<int, 3>, 4>& ftet, const Vec3& k1, const std::array<Vec3, 3>& a,
                   std::array<int, 4>& p, std::array<Vec3, 4>& lam, std::string_view routine,
                   double tolerance = kInsideTolerance);

}  // namespace tetrahedra
