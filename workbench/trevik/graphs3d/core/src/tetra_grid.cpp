/*
 * Extracts the surface where a value on a box-shaped grid of points equals f0, by splitting cells
 * into six tetrahedra and cutting those. AnalyzeGrid must accept the cell counts first, since the
 * numbering of points, edges and tetrahedra rests on them. ComputeCrossSection then walks from a
 * cut tetrahedron to its neighbours across the crossed faces, so a connected piece becomes one
 * unbroken run of polygons with matching winding. Polygon corners are identified by grid edge
 * number, which serves both the winding test and the optional neighbour lists built at the end.
 */
#include "trevik/graphs3d/tetra_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trevik {

// The six tetrahedra share the cell diagonal from (0,0,0) to (1,1,1), and each follows it by axis
// steps in a different order; tetrahedron 0 steps along y, then x, then z. Cells are all split
// alike, so the tetrahedra on both sides of a cell wall meet in whole triangles.
const int CTetraGrid::kVertexOffset[6][4][3] = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}};
// The lower vertex comes first in each pair. EdgeOfPair searches in that form, and DirectionOf
// needs it to get non-negative steps.
const int CTetraGrid::kEdgeVertices[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
const int CTetraGrid::kFaceVertices[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
// Indexed by face, then tetrahedron: the cell step and the tetrahedron on the other side. Faces 1
// and 3 contain the cell diagonal and stay inside the cell, face 0 leads to a lower cell and face
// 2 to a higher one. For example, face 0 of tetrahedron 0 lies in the plane z = 0 and meets
// tetrahedron 4 of the cell below. The table must change together with kVertexOffset and
// kFaceVertices.
const CTetraGrid::FaceNeighbour CTetraGrid::kFaceNeighbour[4][6] = {
    {{0, 0, -1, 4}, {0, 0, -1, 5}, {0, -1, 0, 0}, {-1, 0, 0, 1}, {-1, 0, 0, 2}, {0, -1, 0, 3}},
    {{0, 0, 0, 3}, {0, 0, 0, 2}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 4}},
    {{0, 1, 0, 2}, {1, 0, 0, 3}, {1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 0}, {0, 0, 1, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 4}, {0, 0, 0, 3}, {0, 0, 0, 2}}};

namespace {

// The seven directions in which grid edges leave a point.
constexpr int kDirection[7][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

int DirectionOf(int dx, int dy, int dz) {
    for (int d = 0; d < 7; ++d)
        if (kDirection[d][0] == dx && kDirection[d][1] == dy && kDirection[d][2] == dz) return d;
    return -1;
}

}  // namespace

int CTetraGrid::EdgeOfPair(int a, int b) {
    if (a == b) return -1;
    // The table holds ordered pairs only, so (3, 1) is looked up as (1, 3) and gives edge 4.
    if (a > b) std::swap(a, b);
    for (int e = 0; e < 6; ++e)
        if (kEdgeVertices[e][0] == a && kEdgeVertices[e][1] == b) return e;
    return -1;
}

int CTetraGrid::FaceOfVertices(int a, int b, int c) {
    // Repeated vertices have to go before the hit count: (0, 0, 1) would score three hits on face
    // 0, two of them from vertex 0.
    if (a == b || b == c || a == c) return -1;
    for (int f = 0; f < 4; ++f) {
        int hits = 0;
        for (int v : kFaceVertices[f]) hits += (v == a) + (v == b) + (v == c);
        if (hits == 3) return f;
    }
    return -1;
}

CTetraGrid::CTetraGrid() {
    // Every tetrahedron edge runs from a lower cell corner to a higher one
    // (the vertex offsets grow along 0, 1, 2, 3), so each is one of the
    // seven directions from its lower end.
    for (int t = 0; t < 6; ++t)
        for (int e = 0; e < 6; ++e) {
            const int* a = kVertexOffset[t][kEdgeVertices[e][0]];
            const int* b = kVertexOffset[t][kEdgeVertices[e][1]];
            const int d = DirectionOf(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
            // The slot stores the way back from the edge's lower end to the cell that holds it,
            // hence the minus signs. Edge 3 of tetrahedron 0 starts at corner (0,1,0), so its cell
            // lies one step down in y from that point.
            holders_[static_cast<std::size_t>(d)].push_back({-a[0], -a[1], -a[2], t, e});
        }
}

std::int64_t CTetraGrid::PointCount() const {
    if (nx_ < 1) return 0;
    return static_cast<std::int64_t>(nx_ + 1) * (ny_ + 1) * (nz_ + 1);
}

int CTetraGrid::AnalyzeGrid(int nx, int ny, int nz) {
    if (nx < 1 || ny < 1 || nz < 1) return 0;
    const std::int64_t points = static_cast<std::int64_t>(nx + 1) * (ny + 1) * (nz + 1);
    // Seven edge numbers are reserved per point and the highest is 7 * points, which must fit the
    // 32-bit numbers GridEdge returns. A refused grid leaves the earlier dimensions in force.
    if (7 * points >= std::numeric_limits<std::int32_t>::max()) return 0;
    nx_ = nx;
    ny_ = ny;
    nz_ = nz;
    return 1;
}

// Numbers an edge by its lower end point and its direction, counting from 1, so that all
// tetrahedra around an edge compute the same number. With nx_ = 2, edge 1 of tetrahedron 1 in cell
// (1,0,0) starts at point 1 in direction 2 and gets 7 * 1 + 2 + 1 = 10.
std::int32_t CTetraGrid::GridEdge(int x, int y, int z, int t, int e) const {
    const int* a = kVertexOffset[t][kEdgeVertices[e][0]];
    const int* b = kVertexOffset[t][kEdgeVertices[e][1]];
    const int d = DirectionOf(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    return static_cast<std::int32_t>(7 * PointIndex(x + a[0], y + a[1], z + a[2]) + d + 1);
}

// Undoes GridEdge and lists the tetrahedra around the edge. Number 10 gives point 9 / 7 = 1 and
// direction 9 % 7 = 2. Axis edges and the cell diagonal have six holders inside the grid and face
// diagonals four, so six places suffice.
int CTetraGrid::EdgeHolders(std::int32_t g, std::array<Holder, 6>& out) const {
    const std::int64_t p = (g - 1) / 7;
    const int d = static_cast<int>((g - 1) % 7);
    const int x = static_cast<int>(p % (nx_ + 1));
    const int y = static_cast<int>((p / (nx_ + 1)) % (ny_ + 1));
    const int z = static_cast<int>(p / (static_cast<std::int64_t>(nx_ + 1) * (ny_ + 1)));
    int n = 0;
    for (const EdgeSlot& s : holders_[static_cast<std::size_t>(d)]) {
        const int cx = x + s.cx, cy = y + s.cy, cz = z + s.cz;
        // Edges on the grid's boundary have slots pointing to cells outside it, and these are
        // dropped.
        if (cx < 0 || cy < 0 || cz < 0 || cx >= nx_ || cy >= ny_ || cz >= nz_) continue;
        if (n < 6) out[static_cast<std::size_t>(n++)] = {cx, cy, cz, s.t};
    }
    return n;
}

// Intersects one tetrahedron with the level f0. The corners come out in cyclic order with their
// edge, interpolation weight and a crossed face, but which way round they run is left to the
// caller.
TetraCut CTetraGrid::CutTetrahedron(const std::array<P3, 4>& vertices, std::array<double, 4> w, double f0) {
    TetraCut cut;
    // The weights are a copy, so shifting a value that equals f0 leaves the caller's data alone.
    // Such a vertex counts as above, in line with the v >= f0 test on cell corners.
    for (double& v : w)
        if (v == f0) v += 1e-7;
    // Rank by value, highest first; of two equal values the later vertex
    // ranks ahead.
    std::array<int, 4> s{0, 1, 2, 3};
    std::array<int, 4> rank{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (w[static_cast<std::size_t>(i)] > w[static_cast<std::size_t>(j)]) ++rank[static_cast<std::size_t>(j)];
            else ++rank[static_cast<std::size_t>(i)];
        }
    // Each comparison raised exactly one rank, so the ranks are a permutation even with ties, and
    // this inverts it. Values {5, 5, 1, 3} have ranks {1, 0, 3, 2} and give the order s = {1, 0,
    // 3, 2}.
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(rank[static_cast<std::size_t>(i)])] = i;
    const double m0 = w[static_cast<std::size_t>(s[0])], m1 = w[static_cast<std::size_t>(s[1])];
    const double m2 = w[static_cast<std::size_t>(s[2])], m3 = w[static_cast<std::size_t>(s[3])];
    std::array<std::array<int, 2>, 4> ends{};
    std::array<std::array<int, 3>, 4> sides{};
    // All four vertices lie on one side of f0, so there is nothing to cut.
    if (f0 > m0 || f0 <= m3) return cut;
    // Only s[0] is above: the cut is a triangle on the three edges leaving it, and the face
    // opposite s[0] is not crossed.
    if (f0 > m1) {
        cut.last = 2;
        ends = {{{s[0], s[1]}, {s[0], s[2]}, {s[0], s[3]}, {0, 0}}};
        sides = {{{s[0], s[1], s[2]}, {s[0], s[1], s[3]}, {s[0], s[2], s[3]}, {0, 0, 0}}};
    } else if (f0 > m2) {
        // With two vertices on each side all four faces are crossed, so sides stays unused and the
        // faces are simply numbered 0 to 3. Consecutive corners share a tetrahedron vertex and
        // thus a face, which keeps the quadrilateral from crossing itself.
        cut.last = 3;
        ends = {{{s[1], s[2]}, {s[0], s[2]}, {s[0], s[3]}, {s[1], s[3]}}};
    } else {
        // Only s[3] is below: the triangle cuts the three edges that meet there.
        cut.last = 2;
        ends = {{{s[2], s[3]}, {s[0], s[3]}, {s[1], s[3]}, {0, 0}}};
        sides = {{{s[0], s[2], s[3]}, {s[1], s[2], s[3]}, {s[0], s[1], s[3]}, {0, 0, 0}}};
    }
    for (int m = 0; m <= cut.last; ++m) {
        const auto mu = static_cast<std::size_t>(m);
        const int a = ends[mu][0], b = ends[mu][1];
        const double wa = w[static_cast<std::size_t>(a)], wb = w[static_cast<std::size_t>(b)];
        // The higher vertex is always first in ends, so wa >= f0 > wb and the divisor is positive.
        // Values 4 and 0 with f0 = 1 give k = 0.75, three quarters of the way from a to b.
        const double k = (wa - f0) / (wa - wb);
        const P3& pa = vertices[static_cast<std::size_t>(a)];
        const P3& pb = vertices[static_cast<std::size_t>(b)];
        cut.points[mu] = {pa[0] + (pb[0] - pa[0]) * k, pa[1] + (pb[1] - pa[1]) * k, pa[2] + (pb[2] - pa[2]) * k};
        cut.weight[mu] = k;
        cut.ends[mu] = {a, b};
        cut.edges[mu] = EdgeOfPair(a, b);
        cut.faces[mu] = cut.last == 3 ? m : FaceOfVertices(sides[mu][0], sides[mu][1], sides[mu][2]);
    }
    return cut;
}

// Takes the cross product of the two successive sides p1-p2 and p2-p3, so the normal follows the
// order of the points: swapping p1 and p3 flips it. The side differences are rounded to float
// first.
void CTetraGrid::TriangleNormal(const P3& p1, const P3& p2, const P3& p3, P3& normal, double& area) {
    const float ax = static_cast<float>(p1[0] - p2[0]), ay = static_cast<float>(p1[1] - p2[1]),
                az = static_cast<float>(p1[2] - p2[2]);
    const float bx = static_cast<float>(p2[0] - p3[0]), by = static_cast<float>(p2[1] - p3[1]),
                bz = static_cast<float>(p2[2] - p3[2]);
    const double nx = static_cast<double>(ay * bz - az * by);
    const double ny = static_cast<double>(az * bx - ax * bz);
    const double nz = static_cast<double>(ax * by - ay * bx);
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    area = 0.5 * length;
    // Points on one line give a zero normal and zero area instead of a division by zero.
    if (length == 0) length = 1;
    normal = {nx / length, ny / length, nz / length};
}

// Polygon and corner count from 1, and each polygon owns four slots: polygon 2, corner 3 is slot
// 6, whose entries run from neighbour_first[6] up to neighbour_first[7]. The table is filled only
// when adjacency was requested.
int CrossSectionResult::NeighbourCount(int polygon, int corner) const {
    const auto c = static_cast<std::size_t>((polygon - 1) * 4 + corner - 1);
    return neighbour_first[c + 1] - neighbour_first[c];
}

// Here k counts from 1 as well, up to NeighbourCount for the same corner.
const IsoNeighbour& CrossSectionResult::Neighbour(int polygon, int corner, int k) const {
    const auto c = static_cast<std::size_t>((polygon - 1) * 4 + corner - 1);
    return neighbours[static_cast<std::size_t>(neighbour_first[c] + k - 1)];
}

// Returns 1 also for an empty result, including a missing grid or missing input, and 0 only when
// two linked polygons had no common side. The polygons found are still in out in that case.
int CTetraGrid::ComputeCrossSection(const CrossSectionInput& in, CrossSectionResult& out) const {
    out = CrossSectionResult{};
    if (nx_ < 1 || in.coordinates == nullptr || in.values == nullptr) return 1;
    const bool with_scalar = in.scalar != nullptr;
    const bool with_vector = in.vector[0] != nullptr && in.vector[1] != nullptr && in.vector[2] != nullptr;
    const std::int64_t cells = static_cast<std::int64_t>(nx_) * ny_ * nz_;
    // 0 unvisited, -1 visited without polygon, k > 0 its polygon.
    std::vector<std::int32_t> state(static_cast<std::size_t>(6 * cells), 0);
    const auto tet = [&](int x, int y, int z, int t) {
        return static_cast<std::size_t>(6 * (x + static_cast<std::int64_t>(nx_) * (y + static_cast<std::int64_t>(ny_) * z)) + t);
    };
    struct Entry {
        int x, y, z, t, source;
    };
    std::vector<Entry> queue;
    const double f0 = in.f0;
    bool winding_error = false;

    for (int z = 0; z < nz_; ++z)
        for (int y = 0; y < ny_; ++y)
            for (int x = 0; x < nx_; ++x) {
                // A cell whose corners all lie on one side holds no cut
                // tetrahedron, and no walk enters it.
                bool above = false, below = false;
                // The bits of c pick the corner: c = 5 is x + 1, y, z + 1.
                for (int c = 0; c < 8; ++c) {
                    const double v = in.values[PointIndex(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1))];
                    (v >= f0 ? above : below) = true;
                }
                if (!above || !below) continue;
                for (int t0 = 0; t0 < 6; ++t0) {
                    // Tetrahedra already reached by an earlier walk are skipped, so no polygon is
                    // made twice.
                    if (state[tet(x, y, z, t0)] != 0) continue;
                    const int first = static_cast<int>(out.polygons.size()) + 1;
                    queue.clear();
                    queue.push_back({x, y, z, t0, 0});
                    for (std::size_t head = 0; head < queue.size(); ++head) {
                        // The entry is copied because the push_back further down may move the
                        // queue's storage.
                        const Entry q = queue[head];
                        state[tet(q.x, q.y, q.z, q.t)] = -1;
                        std::array<P3, 4> vertex{};
                        std::array<double, 4> w{};
                        std::array<std::int64_t, 4> point{};
                        for (int v = 0; v < 4; ++v) {
                            const int* o = kVertexOffset[q.t][v];
                            const std::int64_t p = PointIndex(q.x + o[0], q.y + o[1], q.z + o[2]);
                            point[static_cast<std::size_t>(v)] = p;
                            vertex[static_cast<std::size_t>(v)] = in.coordinates[p];
                            w[static_cast<std::size_t>(v)] = in.values[p];
                        }
                        const TetraCut cut = CutTetrahedron(vertex, w, f0);
                        if (cut.last < 0) continue;
                        // Polygon numbers start at 1, leaving 0 free to mean unvisited in state
                        // and no source in the queue.
                        const int number = static_cast<int>(out.polygons.size()) + 1;
                        state[tet(q.x, q.y, q.z, q.t)] = number;
                        for (int m = 0; m <= cut.last; ++m) {
                            const FaceNeighbour& nb = kFaceNeighbour[cut.faces[static_cast<std::size_t>(m)]][q.t];
                            const int nx = q.x + nb.dx, ny = q.y + nb.dy, nz = q.z + nb.dz;
                            if (nx < 0 || ny < 0 || nz < 0 || nx >= nx_ || ny >= ny_ || nz >= nz_) continue;
                            std::int32_t& s = state[tet(nx, ny, nz, nb.t)];
                            if (s != 0) continue;
                            // Marking on entry to the queue keeps a tetrahedron that several
                            // polygons touch from being queued more than once.
                            s = -1;
                            queue.push_back({nx, ny, nz, nb.t, number});
                        }
                        const int n = cut.last + 1;
                        std::array<std::int32_t, 4> edge{};
                        for (int m = 0; m < n; ++m)
                            edge[static_cast<std::size_t>(m)] = GridEdge(q.x, q.y, q.z, q.t, cut.edges[static_cast<std::size_t>(m)]);
                        // Two polygons with the same winding run their common side in opposite
                        // directions. If the source has corners {10, 24, 31} and this one {24, 31,
                        // 45}, both go from 24 to 31, so this one is stored as {45, 31, 24}. The
                        // first polygon of a piece has no source and sets the winding for the
                        // rest.
                        bool reversed = false;
                        if (q.source > 0) {
                            const IsoPolygon& src = out.polygons[static_cast<std::size_t>(q.source - 1)];
                            bool shared = false;
                            for (int m = 0; m < n && !shared; ++m) {
                                const std::int32_t a = edge[static_cast<std::size_t>(m)];
                                const std::int32_t b = edge[static_cast<std::size_t>((m + 1) % n)];
                                for (int p = 0; p < src.corners && !shared; ++p) {
                                    const std::int32_t sa = src.edges[static_cast<std::size_t>(p)];
                                    const std::int32_t sb = src.edges[static_cast<std::size_t>((p + 1) % src.corners)];
                                    if (a == sa && b == sb) shared = reversed = true;
                                    else if (a == sb && b == sa) shared = true;
                                }
                            }
                            if (!shared) winding_error = true;
                        }
                        IsoPolygon poly;
                        poly.corners = n;
                        std::array<double, 4> scalar{};
                        std::array<P3, 4> vec{};
                        for (int m = 0; m < n; ++m) {
                            const auto mu = static_cast<std::size_t>(m);
                            const auto at = static_cast<std::size_t>(reversed ? cut.last - m : m);
                            poly.points[at] = cut.points[mu];
                            poly.edges[at] = edge[mu];
                            const std::int64_t pa = point[static_cast<std::size_t>(cut.ends[mu][0])];
                            const std::int64_t pb = point[static_cast<std::size_t>(cut.ends[mu][1])];
                            const double k = cut.weight[mu];
                            // Data on the surface use the same weight along the same edge as the
                            // corner position, and the same reordered place.
                            if (with_scalar) scalar[at] = in.scalar[pa] + (in.scalar[pb] - in.scalar[pa]) * k;
                            if (with_vector)
                                for (int c = 0; c < 3; ++c)
                                    vec[at][static_cast<std::size_t>(c)] =
                                        in.vector[c][pa] + (in.vector[c][pb] - in.vector[c][pa]) * k;
                        }
                        // This has to follow the reordering, because the normal's direction
                        // depends on the order of the corners.
                        TriangleNormal(poly.points[0], poly.points[1], poly.points[2], poly.normal, poly.area);
                        if (n == 4) {
                            // The second half of the quadrilateral is the
                            // triangle on the other side of its diagonal 1-3.
                            P3 unused{};
                            double second = 0;
                            TriangleNormal(poly.points[0], poly.points[2], poly.points[3], unused, second);
                            poly.area += second;
                        }
                        out.polygons.push_back(poly);
                        // Four values are stored per polygon even for a triangle, whose last one
                        // stays zero, so polygon n starts at 4 * (n - 1).
                        if (with_scalar) out.scalar.insert(out.scalar.end(), scalar.begin(), scalar.end());
                        if (with_vector) out.vectors.insert(out.vectors.end(), vec.begin(), vec.end());
                    }
                    const int last = static_cast<int>(out.polygons.size());
                    // The walk appended its polygons without a break, so a first and last number
                    // describe the whole piece. A start tetrahedron without a cut adds none.
                    if (last >= first) out.components.push_back({first, last});
                }
            }
    // Clearing would keep the capacity; the swap releases the memory before the neighbour lists
    // grow.
    std::vector<Entry>().swap(queue);

    if (in.adjacency && !out.polygons.empty()) {
        // The extra entry closes the last slot, so that a count is always the difference of two
        // adjacent entries.
        out.neighbour_first.assign(out.polygons.size() * 4 + 1, 0);
        std::array<Holder, 6> holder{};
        for (std::size_t i = 0; i < out.polygons.size(); ++i) {
            const IsoPolygon& poly = out.polygons[i];
            for (int j = 0; j < 4; ++j) {
                const std::size_t c = i * 4 + static_cast<std::size_t>(j);
                // A position is kept rather than an iterator, since push_back can reallocate
                // neighbours.
                const auto begin = out.neighbours.size();
                if (j < poly.corners) {
                    const std::int32_t g = poly.edges[static_cast<std::size_t>(j)];
                    const int count = EdgeHolders(g, holder);
                    for (int h = 0; h < count; ++h) {
                        const Holder& hd = holder[static_cast<std::size_t>(h)];
                        // The walk's state now serves as a map from tetrahedron to polygon number;
                        // zero or negative means it has none.
                        const std::int32_t q = state[tet(hd.x, hd.y, hd.z, hd.t)];
                        if (q <= 0) continue;
                        const IsoPolygon& other = out.polygons[static_cast<std::size_t>(q - 1)];
                        for (int k = 0; k < other.corners; ++k) {
                            const std::int32_t e = other.edges[static_cast<std::size_t>(k)];
                            if (e == g) continue;
                            // Polygons side by side around an edge share further corners. Such a
                            // corner is listed once, with the polygon that was met first.
                            const bool known = std::any_of(out.neighbours.begin() + static_cast<std::ptrdiff_t>(begin),
                                                           out.neighbours.end(),
                                                           [e](const IsoNeighbour& nb) { return nb.edge == e; });
                            if (!known) out.neighbours.push_back({e, k + 1, q});
                        }
                    }
                }
                // Written for the unused fourth corner of a triangle too, which gives it an empty
                // range and keeps the offsets running on.
                out.neighbour_first[c + 1] = static_cast<std::int32_t>(out.neighbours.size());
            }
        }
    }
    if (winding_error) {
        out.message = "Internal Error: winding was not properly handled.";
        return 0;
    }
    return 1;
}

}  // namespace trevik
