/*
 * Checks the cutting of a level surface f = f0 out of a regular grid whose cells are each split
 * into six tetrahedra. The first tests verify the constant tables and the grid-edge numbering, on
 * which the rest depends: two polygons share a corner exactly when they name the same grid edge.
 * The later tests sample a function into a Field, call AnalyzeGrid and then ComputeCrossSection,
 * and compare the polygons with known areas, volumes and component counts. Mesh rebuilds the
 * connectivity from the edge numbers alone to show that a surface is closed and wound one way.
 */
#include "trevik/graphs3d/tetra_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>

namespace trevik {
namespace {

// A field sampled on the grid [lo, hi]^3 with n cells a side.
struct Field {
    // Counts cells, not points: each side has n + 1 points, so both arrays hold (n + 1)^3 entries.
    int n = 0;
    std::vector<P3> coordinates;
    std::vector<double> values;
    Field(int cells, double lo, double hi, const std::function<double(double, double, double)>& f) : n(cells) {
        // x must run fastest and z slowest, because the arrays go to the grid as bare pointers and
        // position alone ties a value to its point.
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const double h = (hi - lo) / n;
                    const P3 p{lo + i * h, lo + j * h, lo + k * h};
                    coordinates.push_back(p);
                    values.push_back(f(p[0], p[1], p[2]));
                }
    }
    // The input only borrows the field's arrays, which outlive the call. Without the ok pointer,
    // the return code of the computation is dropped and the caller sees just the polygons.
    CrossSectionResult Cut(double f0, bool adjacency, int* ok = nullptr) const {
        CTetraGrid grid;
        EXPECT_EQ(grid.AnalyzeGrid(n, n, n), 1);
        CrossSectionInput in;
        in.coordinates = coordinates.data();
        in.values = values.data();
        in.f0 = f0;
        in.adjacency = adjacency;
        CrossSectionResult r;
        const int result = grid.ComputeCrossSection(in, r);
        if (ok) *ok = result;
        return r;
    }
};

// Triple product of the three edges leaving a, which is six times the signed volume of the
// tetrahedron; the sign depends on the vertex order, so callers take the absolute value.
double Det(const int a[3], const int b[3], const int c[3], const int d[3]) {
    const double u[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
    const double v[3] = {double(c[0] - a[0]), double(c[1] - a[1]), double(c[2] - a[2])};
    const double w[3] = {double(d[0] - a[0]), double(d[1] - a[1]), double(d[2] - a[2])};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

TEST(TetraGrid, SixTetrahedraFillTheCellAndTheirFacesMeetTheirNeighbours) {
    double total = 0;
    for (const auto& t : CTetraGrid::kVertexOffset) {
        const double volume = std::abs(Det(t[0], t[1], t[2], t[3])) / 6;
        EXPECT_DOUBLE_EQ(volume, 1.0 / 6);
        total += volume;
    }
    EXPECT_DOUBLE_EQ(total, 1.0);
    // Face f of a tetrahedron lies against face shared[f] of its neighbour: 0 pairs with 2, while
    // 1 and 3 pair with themselves. The table is its own inverse, so a second step through it must
    // lead back to t.
    const int shared[4] = {2, 1, 0, 3};
    for (int f = 0; f < 4; ++f)
        for (int t = 0; t < 6; ++t) {
            const auto& nb = CTetraGrid::kFaceNeighbour[f][t];
            const auto& back = CTetraGrid::kFaceNeighbour[shared[f]][nb.t];
            EXPECT_EQ(back.t, t) << f << " " << t;
            // The step to the neighbour's cell and the step back cancel on each axis; both are
            // zero when the two tetrahedra lie in the same cell.
            EXPECT_EQ(nb.dx + back.dx, 0);
            EXPECT_EQ(nb.dy + back.dy, 0);
            EXPECT_EQ(nb.dz + back.dz, 0);
            // The same three points, seen from either cell.
            std::set<std::array<int, 3>> mine, theirs;
            for (int v : CTetraGrid::kFaceVertices[f]) {
                const int* o = CTetraGrid::kVertexOffset[t][v];
                mine.insert({o[0], o[1], o[2]});
            }
            for (int v : CTetraGrid::kFaceVertices[shared[f]]) {
                const int* o = CTetraGrid::kVertexOffset[nb.t][v];
                // The neighbour's corners are relative to its own cell, so the cell step is added
                // before the two sets can be compared.
                theirs.insert({o[0] + nb.dx, o[1] + nb.dy, o[2] + nb.dz});
            }
            EXPECT_EQ(mine, theirs) << f << " " << t;
        }
    EXPECT_EQ(CTetraGrid::EdgeOfPair(2, 0), CTetraGrid::EdgeOfPair(0, 2));
    // A pair or triple that repeats a vertex names no edge or face and gives -1.
    EXPECT_EQ(CTetraGrid::EdgeOfPair(3, 3), -1);
    EXPECT_EQ(CTetraGrid::FaceOfVertices(3, 1, 2), 2);
    EXPECT_EQ(CTetraGrid::FaceOfVertices(1, 1, 2), -1);
}

TEST(TetraGrid, SizingRefusesEmptyCountsAndKeepsThePreviousSize) {
    CTetraGrid grid;
    EXPECT_EQ(grid.AnalyzeGrid(0, 5, 5), 0);
    EXPECT_EQ(grid.AnalyzeGrid(2, 3, 4), 1);
    EXPECT_EQ(grid.AnalyzeGrid(3, -1, 4), 0);
    // The refused call with -1 must not leave its 3 behind: the size is still 2 x 3 x 4.
    EXPECT_EQ(grid.nx(), 2);
    // Seven edge numbers are set aside for each grid point, here 7 * 60 = 420. Numbers start at 1,
    // so the bound itself is a legal number.
    EXPECT_EQ(grid.EdgeBound(), 7 * 3 * 4 * 5);
    // Each grid edge is held by the tetrahedra that list it, at most six,
    // and every edge of every tetrahedron has a number within the bound.
    std::map<std::int32_t, int> holders;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                for (int t = 0; t < 6; ++t)
                    for (int e = 0; e < 6; ++e) {
                        const std::int32_t g = grid.GridEdge(x, y, z, t, e);
                        ASSERT_GE(g, 1);
                        ASSERT_LE(g, grid.EdgeBound());
                        ++holders[g];
                    }
    // The brute-force count above is the reference: EdgeHolders must return the same number of
    // tetrahedra for each edge, and each one it reports must really list that edge. Six slots are
    // enough because no edge has more holders.
    std::array<CTetraGrid::Holder, 6> out{};
    for (const auto& [g, count] : holders) {
        EXPECT_LE(count, 6);
        ASSERT_EQ(grid.EdgeHolders(g, out), count) << g;
        for (int h = 0; h < count; ++h) {
            bool found = false;
            for (int e = 0; e < 6; ++e) found = found || grid.GridEdge(out[h].x, out[h].y, out[h].z, out[h].t, e) == g;
            EXPECT_TRUE(found);
        }
    }
}

TEST(TetraGrid, NoSurfaceWhenTheLevelMissesTheField) {
    const Field f(4, 0, 1, [](double x, double y, double z) { return x + y + z; });
    // The field runs from 0 to 3, so 5 and -1 miss it, while 0 is reached at the corner (0, 0, 0)
    // alone. An empty surface is still a success: the result is 1 and nothing is stored.
    for (double f0 : {5.0, 0.0, -1.0}) {
        int ok = 0;
        const CrossSectionResult r = f.Cut(f0, true, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(r.PolygonCount(), 0) << f0;
        EXPECT_EQ(r.ComponentCount(), 0);
        EXPECT_TRUE(r.neighbours.empty());
    }
    const Field flat(3, 0, 1, [](double, double, double) { return 0.5; });
    // Every value equals the level here, and that must not produce polygons either.
    EXPECT_EQ(flat.Cut(0.5, false).PolygonCount(), 0);
}

TEST(TetraGrid, OneCornerAboveGivesOneTriangleInEachTetrahedronHoldingIt) {
    // Corner (0,0,0) lies in all six tetrahedra, corner (1,0,0) in two.
    for (const auto& [corner, expected] : std::vector<std::pair<P3, int>>{{{0, 0, 0}, 6}, {{1, 0, 0}, 2}, {{1, 1, 1}, 6}}) {
        const Field f(1, 0, 1, [&](double x, double y, double z) {
            // Exact comparison works because a single cell on 0..1 has coordinates that are
            // exactly 0 or 1.
            return x == corner[0] && y == corner[1] && z == corner[2] ? 1.0 : 0.0;
        });
        const CrossSectionResult r = f.Cut(0.5, false);
        EXPECT_EQ(r.PolygonCount(), expected);
        EXPECT_EQ(r.ComponentCount(), 1);
        // With one vertex above and three below, the level crosses the three edges that meet at
        // that vertex, hence three corners.
        for (const IsoPolygon& p : r.polygons) EXPECT_EQ(p.corners, 3);
    }
}

TEST(TetraGrid, PlaneHasItsAnalyticAreaAndOneNormal) {
    // x + y + z = 1.5 cuts the unit cube in a regular hexagon of side
    // sqrt(2)/2: area 3 sqrt(3) / 4.
    const Field f(8, 0, 1, [](double x, double y, double z) { return x + y + z; });
    // With steps of 1/8 the level 1.5 passes exactly through grid points such as (0.5, 0.5, 0.5),
    // so the area also shows that pieces touching a vertex are neither lost nor counted twice.
    const CrossSectionResult r = f.Cut(1.5, false);
    double area = 0;
    ASSERT_GT(r.PolygonCount(), 0);
    // Which way the normals point is left open, but all must agree with the first polygon's.
    const double s = r.polygons[0].normal[0] > 0 ? 1 : -1;
    for (const IsoPolygon& p : r.polygons) {
        area += p.area;
        for (double c : p.normal) EXPECT_NEAR(s * c, 1 / std::sqrt(3.0), 1e-6);
    }
    EXPECT_NEAR(area, 3 * std::sqrt(3.0) / 4, 1e-6);
    EXPECT_EQ(r.ComponentCount(), 1);
}

// The polygons as a closed mesh: vertices are grid edges, sides pairs.
struct Mesh {
    // Corners are identified by grid edge number, so polygons of adjacent tetrahedra share a
    // vertex without any comparison of coordinates.
    std::set<std::int32_t> vertices;
    std::map<std::pair<std::int32_t, std::int32_t>, int> directed;
    int faces = 0;
    explicit Mesh(const CrossSectionResult& r) {
        for (const IsoPolygon& p : r.polygons) {
            ++faces;
            for (int m = 0; m < p.corners; ++m) {
                vertices.insert(p.edges[m]);
                // The modulo closes the polygon: for a triangle the last side runs from corner 2
                // back to corner 0.
                ++directed[{p.edges[m], p.edges[(m + 1) % p.corners]}];
            }
        }
    }
    // Vertices - sides + faces. A side between two polygons is stored once in each direction,
    // hence the division by 2, which is right only for a closed mesh with one winding.
    int Euler() const { return static_cast<int>(vertices.size()) - static_cast<int>(directed.size()) / 2 + faces; }
    // Every side is walked once each way: one winding, no hole.
    bool Oriented() const {
        // A hole leaves a side without its reverse, and two neighbours wound opposite ways walk
        // the same side twice in one direction.
        for (const auto& [side, count] : directed)
            if (count != 1 || !directed.count({side.second, side.first})) return false;
        return true;
    }
};

TEST(TetraGrid, SphereConvergesToItsAreaAndVolumeAndIsClosed) {
    const double R = 0.8;
    double previous_error = 1;
    for (int n : {16, 32, 64}) {
        const Field f(n, -1, 1, [](double x, double y, double z) { return x * x + y * y + z * z; });
        int ok = 0;
        // The field holds squared distances, so the level for radius 0.8 is 0.64.
        const CrossSectionResult r = f.Cut(R * R, true, &ok);
        EXPECT_EQ(ok, 1);
        double area = 0, volume = 0;
        for (const IsoPolygon& p : r.polygons) {
            area += p.area;
            // Each polygon is the base of a cone with its tip at the origin, of volume height *
            // area / 3. The height is the normal times any point of the polygon, so the first
            // corner will do.
            volume += (p.normal[0] * p.points[0][0] + p.normal[1] * p.points[0][1] + p.normal[2] * p.points[0][2]) * p.area / 3;
        }
        const double exact_area = 4 * std::numbers::pi * R * R, exact_volume = 4 * std::numbers::pi * R * R * R / 3;
        const double error = std::abs(area - exact_area) / exact_area;
        EXPECT_LT(error, 0.02) << n;
        EXPECT_NEAR(std::abs(volume), exact_volume, 0.02 * exact_volume) << n;
        // The error must shrink at every refinement; the starting value 1 lets the first grid
        // pass.
        EXPECT_LT(error, previous_error) << n;
        previous_error = error;
        EXPECT_EQ(r.ComponentCount(), 1);
        const Mesh mesh(r);
        // A closed surface without handles, such as a sphere, has Euler number 2.
        EXPECT_EQ(mesh.Euler(), 2) << n;
        EXPECT_TRUE(mesh.Oriented()) << n;
        // Every corner's neighbours are corners of polygons around it.
        int most = 0;
        for (int i = 1; i <= r.PolygonCount(); ++i)
            for (int j = 1; j <= r.polygons[i - 1].corners; ++j) {
                most = std::max(most, r.NeighbourCount(i, j));
                for (int k = 1; k <= r.NeighbourCount(i, j); ++k) {
                    const IsoNeighbour& nb = r.Neighbour(i, j, k);
                    // Polygon and corner numbers in the neighbour lists count from 1, so both are
                    // lowered by 1 to index the arrays. The edge stored with a neighbour must be
                    // the one its polygon has at that corner.
                    EXPECT_EQ(r.polygons[nb.polygon - 1].edges[nb.corner - 1], nb.edge);
                }
            }
        EXPECT_LE(most, 12);
        EXPECT_GE(most, 3);
    }
}

TEST(TetraGrid, SeparateBlobsAreSeparateComponentsOfConsecutivePolygons) {
    const Field f(24, -1, 1, [](double x, double y, double z) {
        const double a = (x + 0.5) * (x + 0.5) + y * y + z * z, b = (x - 0.5) * (x - 0.5) + y * y + z * z;
        return std::min(a, b);
    });
    // The level 0.09 gives two spheres of radius 0.3 whose centres are 1 apart, so they stay
    // separate.
    const CrossSectionResult r = f.Cut(0.09, false);
    ASSERT_EQ(r.ComponentCount(), 2);
    EXPECT_EQ(r.components[0][0], 1);
    // A component is a pair of first and last polygon numbers, counted from 1 and inclusive;
    // together the two ranges cover all polygons without a gap.
    EXPECT_EQ(r.components[1][0], r.components[0][1] + 1);
    EXPECT_EQ(r.components[1][1], r.PolygonCount());
    // Each sphere contributes 2, so the two together give 4.
    EXPECT_EQ(Mesh(r).Euler(), 4);
    EXPECT_TRUE(Mesh(r).Oriented());
}

TEST(TetraGrid, AttributesAreInterpolatedLikeTheCoordinates) {
    // With the scalar attribute x and the vector (y, z, x), each corner
    // carries the attribute of its own position.
    const Field f(6, 0, 1, [](double x, double y, double z) { return x * x + y + z; });
    std::vector<double> sx, vy, vz, vx;
    for (const P3& p : f.coordinates) {
        sx.push_back(p[0]);
        vy.push_back(p[1]);
        vz.push_back(p[2]);
        vx.push_back(p[0]);
    }
    CTetraGrid grid;
    grid.AnalyzeGrid(6, 6, 6);
    CrossSectionInput in;
    in.coordinates = f.coordinates.data();
    in.values = f.values.data();
    in.scalar = sx.data();
    in.vector[0] = vy.data();
    in.vector[1] = vz.data();
    in.vector[2] = vx.data();
    in.f0 = 1.0;
    CrossSectionResult r;
    ASSERT_EQ(grid.ComputeCrossSection(in, r), 1);
    ASSERT_GT(r.PolygonCount(), 0);
    // Four slots are kept per polygon, triangles included, so corner m of polygon i is at 4 * i +
    // m; only slots below the corner count are read.
    ASSERT_EQ(r.scalar.size(), 4 * r.polygons.size());
    for (std::size_t i = 0; i < r.polygons.size(); ++i)
        for (int m = 0; m < r.polygons[i].corners; ++m) {
            const P3& p = r.polygons[i].points[m];
            // The field is not linear in x, yet this holds to rounding, because attribute and
            // position are interpolated with the same weight along the edge.
            EXPECT_NEAR(r.scalar[4 * i + m], p[0], 1e-12);
            EXPECT_NEAR(r.vectors[4 * i + m][0], p[1], 1e-12);
            EXPECT_NEAR(r.vectors[4 * i + m][2], p[0], 1e-12);
        }
    // Without all three vector components there are no vectors.
    in.vector[2] = nullptr;
    // The same result object is used again, so the vectors of the first run must be gone
    // afterwards.
    ASSERT_EQ(grid.ComputeCrossSection(in, r), 1);
    EXPECT_TRUE(r.vectors.empty());
}

}  // namespace
}  // namespace trevik
