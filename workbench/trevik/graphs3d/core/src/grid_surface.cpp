/*
 * Turns a recognised 2D grid and its function columns into triangulated surfaces, then gives them
 * out as sink calls, polygon arrays, symbols or vector candidates. BuildGridSurfaces runs first
 * and stores mapped vertices, scalars, and the area and normal of each triangle; the other
 * functions only read these sets. Corner defines how a cell is cut in two. The same d has to be
 * passed when building and when drawing, since the stored normals belong to the triangles of that
 * cut.
 */
#include "trevik/graphs3d/grid_surface.h"

#include <algorithm>
#include <cmath>

#include "trevik/graphs3d/cross_section.h"
#include "trevik/graphs3d/tetra_grid.h"

namespace trevik {

// Corner offsets within a cell, indexed by 4 * corner + 2 * triangle + d. With d = 0 the triangles
// are (0,0), (0,1), (1,0) and (1,1), (1,0), (0,1), which share the diagonal from (0,1) to (1,0);
// with d = 1 they share the one from (0,0) to (1,1). Both triangles turn the same way round, so
// their normals agree on a flat cell and can be summed.
const int kTriangleDi[12] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0};
const int kTriangleDj[12] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0};

namespace {

constexpr Colour kNoColour{-1, -1, -1, -1};

std::array<int, 2> Corner(int i, int j, int v, int t, int d) {
    const int k = 4 * v + 2 * t + d;
    return {i + kTriangleDi[k], j + kTriangleDj[k]};
}

// A set without an entry in flags is shown, and FlagsOf then supplies the defaults of SetFlags.
bool Shown(const std::vector<SetFlags>& flags, std::size_t s) { return s >= flags.size() || flags[s].show == 1; }
SetFlags FlagsOf(const std::vector<SetFlags>& flags, std::size_t s) { return s < flags.size() ? flags[s] : SetFlags{}; }

// The colour of a cell: the value of its lowest-index point, after the
// function or after the error-bar data; none when the scale is not used.
bool CellColour(const GridSurfaceSet& g, const GridColouring& c, int i, int j, Colour& out) {
    if (c.colour_mode != -1 || !c.scale.surface || !c.scale.Active()) return false;
    const auto p = static_cast<std::size_t>(g.Point(i, j));
    bool any = false;
    if (c.after_function && !g.values.empty()) {
        out = c.scale.At(g.values[p]);
        any = true;
    }
    // Tested last, so the error data win when both options are set. g.colours holds scalars to
    // look up in the scale, not finished colours.
    if (c.after_error && !g.colours.empty()) {
        out = c.scale.At(g.colours[p]);
        any = true;
    }
    return any;
}

}  // namespace

// out is cleared before the checks, so a refused call leaves it empty. Orders 7 and 8 are the 2D
// ones, and the codes give the layer axis of the function value, x and y.
bool BuildGridSurfaces(const GridDescription& g, const ColumnNumbers& a, const ColumnNumbers& f, const ColumnNumbers* e,
                       const LayerFrame& layer, const std::array<int, 3>& codes, int d, std::vector<GridSurfaceSet>& out) {
    out.clear();
    if (a.width != 2 || f.width < 1 || f.last_row != a.last_row || codes[0] + codes[1] + codes[2] == 0) return false;
    if (g.rows.empty() || g.order < 7 || layer.axes.size() < 3) return false;
    const int mode = ErrorMode(&f, e);
    const int nx = g.nx + 1, ny = g.ny + 1;
    for (int s = 0; s < f.width; ++s) {
        GridSurfaceSet set;
        set.nx = nx;
        set.ny = ny;
        const auto points = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
        set.vertices.resize(points);
        set.values.resize(points);
        if (mode >= 3) set.colours.resize(points);
        if (mode == 4) set.vectors.resize(points);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // Row undoes the table order, so these loops serve orders 7 and 8 alike and the
                // finished set no longer depends on which argument ran fastest.
                const int r = g.Row(i, j);
                const auto p = static_cast<std::size_t>(set.Point(i, j));
                const double x = a.at(r, 0), y = a.at(r, 1), v = f.at(r, s);
                MapPoint(layer, v, x, y, codes[0], codes[1], codes[2], set.vertices[p], true);
                set.values[p] = v;
                if (mode == 3) set.colours[p] = e->at(r, s);
                if (mode == 4) {
                    MapRaw(layer, e->at(r, 3 * s), e->at(r, 3 * s + 1), e->at(r, 3 * s + 2), codes[0], codes[1], codes[2],
                           set.vectors[p]);
                    const P3& w = set.vectors[p];
                    // With vectors, their mapped length becomes the scalar that later sets
                    // colours, symbol sizes and the threshold test.
                    set.colours[p] = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                }
            }
        // A grid with a single line has points but no cells; symbols and vector candidates still
        // work from its vertices.
        if (nx >= 2 && ny >= 2) {
            set.triangles.resize(static_cast<std::size_t>(nx - 1) * static_cast<std::size_t>(ny - 1) * 2);
            for (int j = 0; j < ny - 1; ++j)
                for (int i = 0; i < nx - 1; ++i)
                    for (int t = 0; t < 2; ++t) {
                        std::array<P3, 3> c{};
                        for (int v = 0; v < 3; ++v) {
                            const auto k = Corner(i, j, v, t, d);
                            c[static_cast<std::size_t>(v)] = set.vertices[static_cast<std::size_t>(set.Point(k[0], k[1]))];
                        }
                        P3 n{};
                        double area = 0;
                        CTetraGrid::TriangleNormal(c[0], c[1], c[2], n, area);
                        set.triangles[static_cast<std::size_t>((i + (nx - 1) * j) * 2 + t)] = {area, n[0], n[1], n[2]};
                    }
        }
        out.push_back(std::move(set));
    }
    return true;
}

// Averages over the cells that meet at the point: a corner of the grid has one, an edge point two,
// an inner point four. Both triangles of a cell count, even one that does not have the point as a
// corner. If no triangle is left or the normals cancel out, (0, 0, 1) is returned instead of
// dividing by a zero length.
P3 GridVertexNormal(const GridSurfaceSet& g, int p, int q, int method, int /*triangulation*/) {
    P3 sum{0, 0, 0};
    for (int j = q - 1; j <= q; ++j)
        for (int i = p - 1; i <= p; ++i) {
            if (i < 0 || j < 0 || i >= g.nx - 1 || j >= g.ny - 1) continue;
            for (int t = 0; t < 2; ++t) {
                const auto& tri = g.triangles[static_cast<std::size_t>((i + (g.nx - 1) * j) * 2 + t)];
                if (tri[0] == 0) continue;  // no area, no normal
                // Weighting divides by the area, so small triangles pull harder: areas 2 and 0.5
                // give factors 0.5 and 2. Skipping triangles without area above keeps this from
                // dividing by zero.
                const double w = method == kWeightedNormals ? tri[0] : 1;
                for (int c = 0; c < 3; ++c) sum[c] += tri[static_cast<std::size_t>(c + 1)] / w;
            }
        }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (length == 0) return {0, 0, 1};
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

void EmitGridSurfaces(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags, int d, int normals,
                      const GridColouring& colouring, bool lit, PolygonSink& sink) {
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (!Shown(flags, s)) continue;
        const GridSurfaceSet& g = sets[s];
        const SetFlags fl = FlagsOf(flags, s);
        // swap_normal turns the normals and swap_faces the corner order. The two act separately,
        // so reversing a surface completely takes both flags.
        const double sign = fl.swap_normal == 1 ? -1 : 1;
        for (int j = 0; j < g.ny - 1; ++j)
            for (int i = 0; i < g.nx - 1; ++i) {
                Colour colour{};
                const bool coloured = lit && CellColour(g, colouring, i, j, colour);
                for (int t = 0; t < 2; ++t) {
                    const auto& tri = g.triangles[static_cast<std::size_t>((i + (g.nx - 1) * j) * 2 + t)];
                    sink.Begin();
                    // A face normal is sent once per triangle. Vertex normals go out with each
                    // corner and are computed anew for each triangle that shares the point.
                    if (lit && normals == kFaceNormals) sink.Normal({sign * tri[1], sign * tri[2], sign * tri[3]});
                    for (int m = 0; m < 3; ++m) {
                        const int v = fl.swap_faces == 1 ? 2 - m : m;
                        const auto k = Corner(i, j, v, t, d);
                        if (lit && normals != kFaceNormals) {
                            const P3 n = GridVertexNormal(g, k[0], k[1], normals, d);
                            sink.Normal({sign * n[0], sign * n[1], sign * n[2]});
                        }
                        if (coloured) sink.SetColour(colour);
                        sink.Vertex(g.vertices[static_cast<std::size_t>(g.Point(k[0], k[1]))]);
                    }
                    sink.End();
                }
            }
    }
}

PolygonData GridSurfaceFaces(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags, int d,
                             int normals, const GridColouring& colouring, const Colour& own) {
    int faces = 0;
    // Counting comes first because the arrays are sized once, and this loop must skip the same
    // sets as the filling loop. Shown sets of 3 x 2 and 4 x 4 points give 4 + 18 = 22 faces.
    for (std::size_t s = 0; s < sets.size(); ++s)
        if (Shown(flags, s)) faces += 2 * std::max(0, sets[s].nx - 1) * std::max(0, sets[s].ny - 1);
    PolygonData out;
    if (faces == 0) return out;
    out.Resize(faces, 3);
    int face = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (!Shown(flags, s)) continue;
        const GridSurfaceSet& g = sets[s];
        const SetFlags fl = FlagsOf(flags, s);
        const double sign = fl.swap_normal == 1 ? -1 : 1;
        for (int j = 0; j < g.ny - 1; ++j)
            for (int i = 0; i < g.nx - 1; ++i) {
                Colour colour = kNoColour;
                if (colouring.colour_mode == 1) colour = own;
                else CellColour(g, colouring, i, j, colour);
                for (int t = 0; t < 2; ++t, ++face) {
                    const auto& tri = g.triangles[static_cast<std::size_t>((i + (g.nx - 1) * j) * 2 + t)];
                    out.counts[static_cast<std::size_t>(face)] = 3;
                    if (normals == kFaceNormals) {
                        P3 n{tri[1], tri[2], tri[3]};
                        // A zero normal is replaced so that each face has a direction; the sign of
                        // swap_normal is applied afterwards.
                        if (n[0] == 0 && n[1] == 0 && n[2] == 0) n = {0, 0, 1};
                        out.face_normals[static_cast<std::size_t>(face)] = {sign * n[0], sign * n[1], sign * n[2]};
                    }
                    for (int m = 0; m < 3; ++m) {
                        const int v = fl.swap_faces == 1 ? 2 - m : m;
                        const auto k = Corner(i, j, v, t, d);
                        const std::size_t at = out.At(face, m);
                        if (normals != kFaceNormals) {
                            const P3 n = GridVertexNormal(g, k[0], k[1], normals, d);
                            out.point_normals[at] = {sign * n[0], sign * n[1], sign * n[2]};
                        }
                        out.points[at] = g.vertices[static_cast<std::size_t>(g.Point(k[0], k[1]))];
                        out.colours[at] = colour;
                    }
                }
            }
    }
    return out;
}

MarkerPoints GridSurfaceSymbols(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags,
                                const MarkerRules& rules, const ColourScale& scale) {
    MarkerPoints out;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (!Shown(flags, s)) continue;
        const GridSurfaceSet& g = sets[s];
        const bool values = !g.colours.empty();
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const auto p = static_cast<std::size_t>(g.Point(i, j));
                const P3& at = g.vertices[p];
                // Distance is measured against the symbols kept so far from all sets together, so
                // earlier sets take precedence.
                if (TooClose(out.positions, at, rules.min_distance)) continue;
                const double v = values ? g.colours[p] : 0;
                if (values && rules.threshold != kNoValue && !rules.fixed && v < rules.threshold) continue;
                out.positions.push_back(at);
                // The fixed size also remains when the set has no scalars to scale by.
                P3 size = rules.fixed_size;
                if (!rules.fixed && values) {
                    const double c = rules.cap != kNoValue ? std::min(v, rules.cap) : v;
                    size = {c * rules.factors[0], c * rules.factors[1], c * rules.factors[2]};
                }
                out.sizes.push_back(size);
                out.colours.push_back(values && scale.symbols && scale.Active() ? scale.At(v) : kNoColour);
            }
    }
    return out;
}

std::vector<MarkerCandidate> GridSurfaceVectorCandidates(const std::vector<GridSurfaceSet>& sets,
                                                         const std::vector<SetFlags>& flags, int normals, int d) {
    std::vector<MarkerCandidate> out;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (!Shown(flags, s)) continue;
        const GridSurfaceSet& g = sets[s];
        const double sign = FlagsOf(flags, s).swap_normal == 1 ? -1 : 1;
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const auto p = static_cast<std::size_t>(g.Point(i, j));
                MarkerCandidate c;
                c.at = g.vertices[p];
                if (!g.colours.empty()) c.value = g.colours[p];
                // A point has no single face normal, so that setting falls back to kVertexNormals.
                // The sign is the one used for drawing, which keeps candidates and surface normals
                // on the same side.
                const P3 n = GridVertexNormal(g, i, j, normals == kFaceNormals ? kVertexNormals : normals, d);
                c.normal = {sign * n[0], sign * n[1], sign * n[2]};
                if (!g.vectors.empty()) c.vector = g.vectors[p];
                out.push_back(c);
            }
    }
    return out;
}

}  // namespace trevik
