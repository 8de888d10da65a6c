/*
 * Cuts the fields of a data object on a tetrahedral grid at one level and turns the resulting
 * surfaces into drawing calls, polygon faces, symbols and vector candidates. Building gives one
 * result set per field column; the flags are then matched to the connected components of those
 * sets, and each output function reads both. The flags decide per component whether it is shown
 * and whether its corner order or its normals are reversed. Polygon and corner numbers passed
 * between the functions count from 1, while the arrays behind them count from 0.
 */
#include "trevik/graphs3d/cross_section.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace trevik {

namespace {

constexpr Colour kNoColour{-1, -1, -1, -1};

int SetCount(const std::vector<std::vector<SetFlags>>& flags, std::size_t s) {
    return s < flags.size() ? static_cast<int>(flags[s].size()) : 0;
}

// The flags of the component that holds polygon j (1-based); shown and
// unswapped when the flags do not reach it.
SetFlags FlagsOf(const CrossSectionResult& r, const std::vector<std::vector<SetFlags>>& flags, std::size_t s, int j) {
    // The components hold inclusive ranges of polygon numbers, so the search finds the one whose
    // range contains j. It runs anew for each polygon, and its cost grows with the number of
    // components.
    for (int k = 0; k < r.ComponentCount(); ++k) {
        const auto& range = r.components[static_cast<std::size_t>(k)];
        if (j >= range[0] && j <= range[1]) return k < SetCount(flags, s) ? flags[s][static_cast<std::size_t>(k)] : SetFlags{};
    }
    return SetFlags{};
}

// The stored corner drawn at place m (1-based).
int CornerAt(const IsoPolygon& p, const SetFlags& f, int m) { return f.swap_faces == 1 ? p.corners + 1 - m : m; }

P3 FaceNormal(const IsoPolygon& p, double sign) {
    P3 n = p.normal;
    // A polygon without a usable normal gets the z direction, so no zero normal is passed on.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) n = {0, 0, 1};
    return {sign * n[0], sign * n[1], sign * n[2]};
}

bool ValueColours(const CrossSectionResult& r, int colour_mode, const ColourScale& scale) {
    return colour_mode == -1 && !r.scalar.empty() && scale.surface && scale.Active();
}

double CornerValue(const CrossSectionResult& r, int j, int u) {
    // Each polygon takes four places, triangles included, so corner 2 of polygon 3 is at index 9.
    return r.scalar[static_cast<std::size_t>((j - 1) * 4 + u - 1)];
}

}  // namespace

// Tells how the error columns belong to the value columns: with two value columns, six error
// columns give a vector for each (4), two give a number for each (3), and other widths are ignored
// (0). The last rows must match as well.
int ErrorMode(const ColumnNumbers* f, const ColumnNumbers* e) {
    if (f == nullptr || e == nullptr || e->width == 0 || e->last_row != f->last_row) return 0;
    if (e->width == 3 * f->width) return 4;
    if (e->width == f->width) return 3;
    return 0;
}

// Makes one set per column of f. The output is cleared first, so a false return leaves it empty.
// The grid must already be sized to g, since its point count sets the size of the buffers.
bool BuildCrossSections(const CTetraGrid& grid, const GridDescription& g, const ColumnNumbers& a,
                        const ColumnNumbers& f, const ColumnNumbers* e, const LayerFrame& layer,
                        const std::array<int, 3>& codes, double f0, CrossSectionBuild& out) {
    out = CrossSectionBuild{};
    if (a.width != 3 || f.width < 1 || f.last_row != a.last_row || codes[0] + codes[1] + codes[2] == 0) return false;
    if (g.nx < 1 || grid.nx() != g.nx || grid.ny() != g.ny || grid.nz() != g.nz || layer.axes.size() < 3) return false;
    const int mode = ErrorMode(&f, e);
    const auto points = static_cast<std::size_t>(grid.PointCount());
    std::vector<P3> coordinates(points);
    std::vector<double> values(points), colour, vx, vy, vz;
    if (mode >= 3) colour.resize(points);
    if (mode == 4) {
        vx.resize(points);
        vy.resize(points);
        vz.resize(points);
    }
    for (int s = 0; s < f.width; ++s) {
        // p advances with i fastest, then j, then k, which is the point order the grid expects.
        // Any change to the loop order would attach values to the wrong points.
        std::size_t p = 0;
        for (int k = 0; k <= g.nz; ++k)
            for (int j = 0; j <= g.ny; ++j)
                for (int i = 0; i <= g.nx; ++i, ++p) {
                    const int r = g.Row(i, j, k);
                    MapPoint(layer, a.at(r, 0), a.at(r, 1), a.at(r, 2), codes[0], codes[1], codes[2], coordinates[p], true);
                    values[p] = f.at(r, s);
                    if (mode == 3) colour[p] = e->at(r, s);
                    if (mode == 4) {
                        // Column s has its vector in error columns 3s to 3s + 2, so column 1 uses
                        // 3, 4 and 5. The colour value is the vector's length after mapping, not
                        // that of the raw numbers.
                        P3 v{};
                        MapRaw(layer, e->at(r, 3 * s), e->at(r, 3 * s + 1), e->at(r, 3 * s + 2), codes[0], codes[1],
                               codes[2], v);
                        vx[p] = v[0];
                        vy[p] = v[1];
                        vz[p] = v[2];
                        colour[p] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    }
                }
        // The input only points to the buffers, which the next column overwrites, so the surface
        // has to be computed within this pass.
        CrossSectionInput in;
        in.coordinates = coordinates.data();
        in.values = values.data();
        in.scalar = mode >= 3 ? colour.data() : nullptr;
        if (mode == 4) {
            in.vector[0] = vx.data();
            in.vector[1] = vy.data();
            in.vector[2] = vz.data();
        }
        in.f0 = f0;
        // VertexNormal needs the neighbour lists; without them it can only return its default
        // direction.
        in.adjacency = true;
        CrossSectionResult r;
        // A failed winding check adds a message but the set is still stored, so set s stays the
        // one of column s.
        if (grid.ComputeCrossSection(in, r) == 0) out.messages.push_back(r.message);
        out.sets.push_back(std::move(r));
    }
    return true;
}

// Keeps the flags while the number of sets and the component count of each are unchanged. One
// difference resets them all: flag lists of 2 and 4 against sets with 2 and 3 components are both
// started afresh. Only counts are compared, so a kept flag stays with its component number.
void UpdateSetFlags(const std::vector<CrossSectionResult>& sets, std::vector<std::vector<SetFlags>>& flags) {
    bool keep = flags.size() == sets.size() && !flags.empty();
    for (std::size_t s = 0; keep && s < sets.size(); ++s)
        keep = static_cast<int>(flags[s].size()) == sets[s].ComponentCount();
    if (keep) return;
    flags.assign(sets.size(), {});
    for (std::size_t s = 0; s < sets.size(); ++s) flags[s].assign(static_cast<std::size_t>(sets[s].ComponentCount()), SetFlags{});
}

// Adds up the normals of the polygons listed as neighbours of the corner and scales the sum to
// length 1. When there are none, or they cancel out, the result is (0, 0, 1). Flags are not
// considered here, so callers apply the sign.
P3 VertexNormal(const CrossSectionResult& r, int j, int u, int mode) {
    P3 sum{0, 0, 0};
    const int count = r.neighbour_first.empty() ? 0 : r.NeighbourCount(j, u);
    for (int k = 1; k <= count; ++k) {
        const IsoPolygon& q = r.polygons[static_cast<std::size_t>(r.Neighbour(j, u, k).polygon - 1)];
        // Divides a triangle's normal by 2 and a quadrilateral's by 3.
        double w = q.corners - 1 < 1 ? 2 : q.corners - 1;
        // Weighting divides by the area too, so small polygons count more: a triangle of area 0.5
        // has divisor 1, one of area 2 has divisor 4. The tiny substitute avoids division by zero.
        if (mode == kWeightedNormals) w *= q.area == 0 ? 1e-7 : q.area;
        for (int c = 0; c < 3; ++c) sum[c] += q.normal[c] / w;
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (length == 0) return {0, 0, 1};
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

void EmitCrossSections(const std::vector<CrossSectionResult>& sets, const std::vector<std::vector<SetFlags>>& flags,
                       int normals, int colour_mode, const ColourScale& scale, bool lit, PolygonSink& sink) {
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const CrossSectionResult& r = sets[s];
        const bool colours = lit && ValueColours(r, colour_mode, scale);
        for (int j = 1; j <= r.PolygonCount(); ++j) {
            const SetFlags fl = FlagsOf(r, flags, s, j);
            if (fl.show == 0) continue;
            const IsoPolygon& p = r.polygons[static_cast<std::size_t>(j - 1)];
            const double sign = fl.swap_normal == 1 ? -1 : 1;
            sink.Begin();
            if (lit && normals == kFaceNormals) sink.Normal(FaceNormal(p, sign));
            for (int m = 1; m <= p.corners; ++m) {
                // With swapped faces a triangle's corners are drawn as 3, 2, 1. The normal, value
                // and point are all looked up by the stored corner u, so they stay together; the
                // direction of the normal depends on the other flag alone.
                const int u = CornerAt(p, fl, m);
                if (lit && normals != kFaceNormals) {
                    const P3 n = VertexNormal(r, j, u, normals);
                    sink.Normal({sign * n[0], sign * n[1], sign * n[2]});
                }
                if (colours) sink.SetColour(scale.At(CornerValue(r, j, u)));
                sink.Vertex(p.points[static_cast<std::size_t>(u - 1)]);
            }
            sink.End();
        }
    }
}

PolygonData CrossSectionFaces(const std::vector<CrossSectionResult>& sets,
                              const std::vector<std::vector<SetFlags>>& flags, int normals, int colour_mode,
                              const Colour& own, const ColourScale& scale) {
    int faces = 0, largest = 0;
    // The first pass counts the shown polygons and finds the largest corner count, because the
    // face data is sized before it is filled. The second pass must skip the same polygons, or the
    // face index would not fit that size.
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (int j = 1; j <= sets[s].PolygonCount(); ++j)
            if (FlagsOf(sets[s], flags, s, j).show != 0) {
                ++faces;
                largest = std::max(largest, sets[s].polygons[static_cast<std::size_t>(j - 1)].corners);
            }
    PolygonData d;
    if (faces == 0) return d;
    d.Resize(faces, largest);
    int face = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const CrossSectionResult& r = sets[s];
        const bool by_value = ValueColours(r, colour_mode, scale);
        for (int j = 1; j <= r.PolygonCount(); ++j) {
            const SetFlags fl = FlagsOf(r, flags, s, j);
            if (fl.show == 0) continue;
            const IsoPolygon& p = r.polygons[static_cast<std::size_t>(j - 1)];
            const double sign = fl.swap_normal == 1 ? -1 : 1;
            d.counts[static_cast<std::size_t>(face)] = p.corners;
            if (normals == kFaceNormals) d.face_normals[static_cast<std::size_t>(face)] = FaceNormal(p, sign);
            for (int m = 1; m <= p.corners; ++m) {
                const int u = CornerAt(p, fl, m);
                const std::size_t at = d.At(face, m - 1);
                if (normals != kFaceNormals) {
                    const P3 n = VertexNormal(r, j, u, normals);
                    d.point_normals[at] = {sign * n[0], sign * n[1], sign * n[2]};
                }
                d.points[at] = p.points[static_cast<std::size_t>(u - 1)];
                d.colours[at] = colour_mode == 1 ? own : by_value ? scale.At(CornerValue(r, j, u)) : kNoColour;
            }
            ++face;
        }
    }
    return d;
}

MarkerPoints CrossSectionSymbols(const std::vector<CrossSectionResult>& sets,
                                 const std::vector<std::vector<SetFlags>>& flags, const MarkerRules& rules,
                                 const ColourScale& scale) {
    MarkerPoints out;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const CrossSectionResult& r = sets[s];
        const bool values = !r.scalar.empty();
        std::unordered_set<std::int32_t> taken;  // grid edges of this set already carrying a symbol
        for (int j = 1; j <= r.PolygonCount(); ++j) {
            if (FlagsOf(r, flags, s, j).show == 0) continue;
            const IsoPolygon& p = r.polygons[static_cast<std::size_t>(j - 1)];
            for (int m = 1; m <= p.corners; ++m) {
                const std::int32_t g = p.edges[static_cast<std::size_t>(m - 1)];
                // Corners are not merged in the mesh, so polygons sharing a point repeat it, and
                // the grid edge identifies it. The edge is marked before the tests below, so a
                // rejected point is not tried again. The record is per set, because another set
                // may cut the same edge elsewhere.
                if (!taken.insert(g).second) continue;
                const P3& at = p.points[static_cast<std::size_t>(m - 1)];
                // The positions of all sets so far are compared, so the minimum distance also
                // holds between sets.
                if (TooClose(out.positions, at, rules.min_distance)) continue;
                const double v = values ? CornerValue(r, j, m) : 0;
                if (values && rules.threshold != kNoValue && !rules.fixed && rules.threshold > v) continue;
                out.positions.push_back(at);
                P3 size = rules.fixed_size;
                if (!rules.fixed) {
                    // Without values a symbol keeps the fixed size.
                    if (values) {
                        // The cap limits the size only; the colour below still follows the full
                        // value. A value of 12 with cap 10 and factors 1, 1, 2 gives the size (10,
                        // 10, 20).
                        const double c = rules.cap != kNoValue ? std::min(v, rules.cap) : v;
                        size = {c * rules.factors[0], c * rules.factors[1], c * rules.factors[2]};
                    }
                }
                out.sizes.push_back(size);
                out.colours.push_back(values && scale.symbols && scale.Active() ? scale.At(v) : kNoColour);
            }
        }
    }
    return out;
}

// Gathers each cut grid edge of the shown components once per set, without distance or minimum
// tests, which are left to the marker rules. Value and vector keep their "no value" defaults when
// the set has none.
std::vector<MarkerCandidate> CrossSectionVectorCandidates(const std::vector<CrossSectionResult>& sets,
                                                          const std::vector<std::vector<SetFlags>>& flags,
                                                          int normals_mode) {
    std::vector<MarkerCandidate> out;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const CrossSectionResult& r = sets[s];
        std::unordered_set<std::int32_t> taken;
        for (int j = 1; j <= r.PolygonCount(); ++j) {
            const SetFlags f = FlagsOf(r, flags, s, j);
            if (f.show == 0) continue;
            const IsoPolygon& p = r.polygons[static_cast<std::size_t>(j - 1)];
            const double sign = f.swap_normal == 1 ? -1 : 1;
            for (int m = 1; m <= p.corners; ++m) {
                if (!taken.insert(p.edges[static_cast<std::size_t>(m - 1)]).second) continue;
                MarkerCandidate c;
                c.at = p.points[static_cast<std::size_t>(m - 1)];
                if (!r.scalar.empty()) c.value = CornerValue(r, j, m);
                // The sign is applied on the next line, so the normal is taken unsigned here. With
                // face normals, the first shown polygon that holds the edge decides the direction.
                const P3 n = normals_mode == kFaceNormals ? FaceNormal(p, 1) : VertexNormal(r, j, m, normals_mode);
                c.normal = {sign * n[0], sign * n[1], sign * n[2]};
                if (!r.vectors.empty()) c.vector = r.vectors[static_cast<std::size_t>((j - 1) * 4 + m - 1)];
                out.push_back(c);
            }
        }
    }
    return out;
}

}  // namespace trevik
