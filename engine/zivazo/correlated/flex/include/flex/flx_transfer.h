#pragma once
// The momentum transfer of one term of the FLEX momentum sum located on the
// k-mesh: the grid node of q - k', the irreducible point and space-group
// element that generate it, and the vector of that point as generated from
// its representative (it may differ from q - k' by a reciprocal-lattice
// vector).  This is the first step of the interaction look-up FLX_FLXINT.

#include <array>
#include <functional>
#include <span>

namespace flex {

using Vec3 = std::array<double, 3>;

struct TransferMesh {
    std::array<int, 3> ndiv{1, 1, 1};
    // Rows of the matrix that turns a Cartesian vector (2 pi / a) into grid
    // coordinates (units of the mesh steps).
    std::array<Vec3, 3> to_grid{};
    // Irreducible point (1..) and generating element (1..) of every node
    // 0..ndiv-1, first index fastest.
    std::span<const int> point, element;
    // The irreducible k-points, Cartesian (2 pi / a).
    std::span<const Vec3> kpoints;
    // The vector turned by the inverse rotation of element g.
    std::function<Vec3(const Vec3&, int g)> rotate_inverse;
};

struct TransferPoint {
    std::array<int, 3> node{};
    int point = 0, element = 0;
    Vec3 v{};
};

// q - k' must lie on the mesh (every grid coordinate within 0.001 of an
// integer), else "<FLX_FLXINT>:: K-POINT IS NOT ON GRID"; a generating
// element that does not carry its point back onto the node prints the record
// "<FLX_FLXINT>:: Error in k-points:" with both nodes and stops with
// "<FLX_FLXINT>:: Error in k-points".  Tables naming no point or element stop
// the run naming the node.
TransferPoint locate_transfer(const Vec3& q, const Vec3& kprime, const TransferMesh& mesh);

}  // namespace flex
