#pragma once
// The tetrahedral grid of a cross-section: a structured grid of nx x ny x nz
// hexahedral cells, each split into six tetrahedra around its main diagonal,
// and the iso-surface f = f0 of a field at the grid points as planar
// triangles and quadrilaterals.  Polygons come out grouped into connected
// components (a walk across the tetrahedron faces that the surface
// crosses), with one winding per component, and on request with the mesh
// neighbours of every corner.
//
// Every segment between two grid points that is an edge of some
// tetrahedron is a grid edge; its number is computed from its lower point
// and its direction (7 per point), so the grid keeps no per-cell tables
// and its memory is the field's plus one int of state per tetrahedron
// and what the surface found needs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trevik {

using P3 = std::array<double, 3>;

// One iso-surface polygon.  Corners are stored in drawing order; each
// corner's grid edge is its identity in the mesh (corners are not merged).
struct IsoPolygon {
    int corners = 0;                 // 3 or 4
    std::array<std::int32_t, 4> edges{};
    std::array<P3, 4> points{};
    double area = 0;
    P3 normal{};                     // unit normal of corners 1, 2, 3
};

struct IsoNeighbour {
    std::int32_t edge = 0;   // the neighbour corner's grid edge
    std::int32_t corner = 0; // its corner number 1..4
    std::int32_t polygon = 0;// its polygon 1..M
};

struct CrossSectionResult {
    // [k] = first and last polygon (1-based, inclusive) of component k+1.
    std::vector<std::array<std::int32_t, 2>> components;
    std::vector<IsoPolygon> polygons;
    // Four per polygon (corner order), when the inputs gave them.
    std::vector<double> scalar;
    std::vector<P3> vectors;
    // With adjacency: the neighbours of corner c (0-based, 4 per polygon)
    // are neighbours[first[c] .. first[c + 1]).
    std::vector<std::int32_t> neighbour_first;
    std::vector<IsoNeighbour> neighbours;
    // "Internal Error: winding was not properly handled." or empty.
    std::string message;

    int ComponentCount() const { return static_cast<int>(components.size()); }
    int PolygonCount() const { return static_cast<int>(polygons.size()); }
    int NeighbourCount(int polygon, int corner) const;             // 1-based
    const IsoNeighbour& Neighbour(int polygon, int corner, int k) const;  // k 1-based
};

// The field on the grid points, point (i, j, k) at i + (nx+1)(j + (ny+1)k).
struct CrossSectionInput {
    const P3* coordinates = nullptr;
    const double* values = nullptr;
    const double* scalar = nullptr;           // or none
    const double* vector[3] = {nullptr, nullptr, nullptr};  // used when all three are given
    double f0 = 0;
    bool adjacency = false;
};

// One tetrahedron cut by f0: the cut's corners with the tetrahedron edge
// (0..5) of each, and the tetrahedron face (0..3) of each polygon side.
struct TetraCut {
    int last = -1;  // -1 none, 2 triangle, 3 quadrilateral
    std::array<P3, 4> points{};
    std::array<int, 4> edges{};
    std::array<int, 4> faces{};
    std::array<double, 4> weight{};  // interpolation weight along the edge
    std::array<std::array<int, 2>, 4> ends{};  // the edge's vertices (above, below)
};

class CTetraGrid {
public:
    CTetraGrid();

    // 1 when the grid is ready; 0 when a count is below 1 or the edge
    // numbers would not fit 32 bits (the previous size stays).
    int AnalyzeGrid(int nx, int ny, int nz);
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }
    std::int64_t PointCount() const;
    // The bound of the grid-edge numbers, 7 (nx+1)(ny+1)(nz+1).
    std::int64_t EdgeBound() const { return 7 * PointCount(); }

    // The grid edge of edge e (0..5) of tetrahedron t of cell (x, y, z).
    std::int32_t GridEdge(int x, int y, int z, int t, int e) const;
    // The tetrahedra (cell and t) that hold grid edge g, at most six.
    struct Holder {
        int x, y, z, t;
    };
    int EdgeHolders(std::int32_t g, std::array<Holder, 6>& out) const;

    // Cuts one tetrahedron whose vertices have the values w (copied: a value
    // equal to f0 is raised by 1e-7 and so counts as above it).
    static TetraCut CutTetrahedron(const std::array<P3, 4>& vertices, std::array<double, 4> w, double f0);
    // Unit normal of (P1 - P2) x (P2 - P3), formed in single precision, and
    // half its length as the area.
    static void TriangleNormal(const P3& p1, const P3& p2, const P3& p3, P3& normal, double& area);

    // The iso-surface; 1 on success, 0 when the winding check failed (the
    // polygons are kept and result.message says so).  The grid must be
    // sized to the input.
    int ComputeCrossSection(const CrossSectionInput& input, CrossSectionResult& result) const;

    // The fixed tables of the split (exposed for checks).
    static const int kVertexOffset[6][4][3];
    static const int kEdgeVertices[6][2];
    static const int kFaceVertices[4][3];
    // Neighbour across face f of tetrahedron t: cell offset and its t.
    struct FaceNeighbour {
        int dx, dy, dz, t;
    };
    static const FaceNeighbour kFaceNeighbour[4][6];
    static int EdgeOfPair(int a, int b);       // -1 on the diagonal
    static int FaceOfVertices(int a, int b, int c);  // -1 when two coincide

private:
    std::int64_t PointIndex(int x, int y, int z) const {
        return x + static_cast<std::int64_t>(nx_ + 1) * (y + static_cast<std::int64_t>(ny_ + 1) * z);
    }
    int nx_ = 0, ny_ = 0, nz_ = 0;
    // Per grid-edge direction, the (cell offset, t, e) whose edge it is.
    struct EdgeSlot {
        int cx, cy, cz, t, e;
    };
    std::array<std::vector<EdgeSlot>, 7> holders_;
};

}  // namespace trevik
