#pragma once
// Reduction of a k-mesh to its irreducible points with the point-group
// operations, the geometrical weights from the mesh's tetrahedra and the
// tetrahedron decomposition of a mesh cube.
//
// A mesh has divisions N(3), steps DK (columns, Cartesian, 2 pi / PAR) and
// their dual DKINV (DKINV(:,i) . DK(:,j) = delta_ij).  Its closed grid runs
// over 0..N(a) on each axis, the far faces repeating the near ones.

#include <array>
#include <vector>

#include "kmesh/group_ops.h"

namespace kmesh {

using Divisions = std::array<int, 3>;
// Corner offsets (0 or 1 per axis) of the six tetrahedra of a mesh cube:
// tet[t][c] is corner c of tetrahedron t.
using TetraTable = std::array<std::array<std::array<int, 3>, 4>, 6>;

// A closed-grid array of integers, (i1, i2, i3) at i1 + (N1+1)(i2 + (N2+1) i3).
struct GridIndex {
    Divisions n{};
    std::vector<int> v;
    void reset(const Divisions& d) {
        n = d;
        v.assign(static_cast<std::size_t>(d[0] + 1) * static_cast<std::size_t>(d[1] + 1) * static_cast<std::size_t>(d[2] + 1), 0);
    }
    int& operator()(int i1, int i2, int i3) {
        return v[static_cast<std::size_t>(i1 + (n[0] + 1) * (i2 + (n[1] + 1) * i3))];
    }
    int operator()(int i1, int i2, int i3) const {
        return v[static_cast<std::size_t>(i1 + (n[0] + 1) * (i2 + (n[1] + 1) * i3))];
    }
};

struct MeshReduction {
    std::vector<Vec3> XKRED;     // irreducible points in the order found
    std::vector<double> WKRED;   // weights summing to 2 (all zero when has_weights is false)
    GridIndex IRED;              // irreducible point (from 1) of every closed-grid point
    GridIndex IOPRED;            // first operation (from 1) carrying it there
    TetraTable ITETRED{};        // chosen decomposition (standard reduction only)
    // The tetrahedron classes (standard reduction only), (t, i1, i2, i3) at
    // t + 6 (i1 + (N1+1)(i2 + (N2+1) i3)), t from 0: the size of its class
    // for the first tetrahedron of a class in visiting order, -1 for the
    // others; two tetrahedra are of one class when their corners' sorted
    // irreducible points agree.  Entries of the far faces stay 0.
    std::vector<int> ITMULRED;
    int itmul(int t, int i1, int i2, int i3) const {
        return ITMULRED[static_cast<std::size_t>(t + 6 * (i1 + (IRED.n[0] + 1) * (i2 + (IRED.n[1] + 1) * i3)))];
    }
    bool has_weights = false;    // false for the shifted reduction: nothing may be integrated on it
    int count() const { return static_cast<int>(XKRED.size()); }
};

// The search radius: 1.5 max |l1 b1 + l2 b2 + l3 b3| + 0.1, b_i = N(i) DK(:,i).
double reduction_radius(const Divisions& n, const Mat3& dk);

// Standard reduction.  Divisions below 1 stop the run naming them.
MeshReduction MAKETTR_REDUCE(const Divisions& n, const Mat3& b, const Mat3& dk, const Mat3& dkinv, const GroupOps& ops);
// Shifted reduction with arbitrary steps: no weights, no tetrahedra.
MeshReduction MAKETTR_REDUCE_SHIFT(const Divisions& n, const Mat3& b, const Mat3& dk, const Mat3& dkinv,
                                   const Vec3& shift, const GroupOps& ops);

// The pieces of the tetrahedron choice: the decomposition along the main
// diagonal whose longest edge is shortest (MAKETTR_TETSEL); the corner offsets
// mirrored (x -> 1 - x) on the axes whose flag is set (MAKETTR_MIRROR); the
// Cartesian position of a corner (MAKETTR_CORNER); a copy of the steps with a
// unit integer matrix (MAKETTR_TETCOPY).
TetraTable MAKETTR_TETSEL(const Mat3& dk);
TetraTable MAKETTR_MIRROR(const TetraTable& t, const std::array<int, 3>& flags);
Vec3 MAKETTR_CORNER(const std::array<int, 3>& corner, const Mat3& dk, const Vec3& origin);
void MAKETTR_TETCOPY(const Mat3& dk, Mat3& copy, std::array<std::array<int, 3>, 3>& unit);

// ITETBASE, the decomposition of the unit cube along (0,0,0)-(1,1,1).
const TetraTable& ITETBASE();
// The prism tetrahedra of the unit cube: 216 tetrahedra of 4 corners of 3
// coordinates, (j, k, l, tetrahedron, corner, xyz) with xyz fastest.
std::array<int, 2592> TTR_PRISMTAB();

}  // namespace kmesh
