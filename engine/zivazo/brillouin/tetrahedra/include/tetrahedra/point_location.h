#pragma once
// Location of an arbitrary point of reciprocal space in a regular grid
// spanned by the reciprocal-lattice vectors: the point is folded into one
// period, its tetrahedron is found, and the four corners come back as
// entries of two per-grid-point tables with the point's linear-interpolation
// weights, so that f(p) = sum_m w(m) f(corner m).

#include "tetrahedra/band_pass.h"

#include <array>
#include <span>

namespace tetrahedra {

using Vec3 = std::array<double, 3>;

struct ReciprocalGrid {
    std::array<Vec3, 3> b{};             // reciprocal-lattice vectors, Cartesian
    std::array<Vec3, 3> generators{};    // grid-generation vectors of the k-mesh
    std::array<int, 3> n{1, 1, 1};       // divisions N1, N2, N3
    std::span<const int> t1, t2;         // (0:N1, 0:N2, 0:N3), first index fastest
    CellCorners corners{};
};

struct PointInMesh {
    std::array<int, 4> c1{}, c2{};  // T1 and T2 at the corners, in corner-table order
    std::array<double, 4> w{};      // weights in [0, 1], summing to 1
    // The corners' wave vectors and the point folded into the grid's period
    // (Cartesian, the unit of b): a corner's node differs from the star
    // member of its table entry, and the folded point from the point, by
    // reciprocal-lattice vectors that a caller relabelling plane waves needs.
    std::array<Vec3, 4> node{};
    Vec3 folded{};
};

// TTR_INTPNT.  Every failure stops the run.  A point that folds to within
// 1e-6 below a whole period is taken as its periodic image at 0.
PointInMesh TTR_INTPNT(const Vec3& p, const ReciprocalGrid& grid);

// TTR_INTPNT_QTTR: whether p lies in the tetrahedron with corners k (within
// 1e-6), and the smallest set of corners whose hull holds it.
struct TetraMembership {
    bool found = false;
    std::array<int, 4> active{};
};
TetraMembership TTR_INTPNT_QTTR(const std::array<Vec3, 4>& k, const Vec3& p);

}  // namespace tetrahedra
