#include "trevik/graphs3d/marker_export.h"

#include <cmath>

#include "trevik/graphs3d/tetra_grid.h"

namespace trevik {

namespace {

constexpr Colour kNoColour{-1, -1, -1, -1};
constexpr P3 kUp{0, 0, 1};

P3 OrUp(const P3& v) { return Complete(v) ? v : kUp; }

P3 Turned(const std::array<double, 9>& m, const P3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

P3 Unit(const P3& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l == 0 ? v : P3{v[0] / l, v[1] / l, v[2] / l};
}

// The normal at point p of face f from its neighbours on the face (cyclic),
// on the unscaled shape.
P3 NeighbourNormal(const PolygonData& shape, int f, int p) {
    const int count = shape.counts[static_cast<std::size_t>(f)];
    P3 n{};
    double area = 0;
    CTetraGrid::TriangleNormal(shape.points[shape.At(f, (p + count - 1) % count)], shape.points[shape.At(f, p)],
                               shape.points[shape.At(f, (p + 1) % count)], n, area);
    return n;
}

// The colour of a marker's point: its own (with the colour scale applied
// to the markers) or the shape's under the default colours, else the
// colour functions; a channel without a value leaves no colour at all.
Colour PointColour(const MarkerExportColours& c, const Colour& marker, const Colour& shape_point) {
    const Colour chosen = c.default_colours ? (c.apply ? marker : shape_point) : c.own;
    for (double v : chosen)
        if (v == kNoValue) return kNoColour;
    return chosen;
}

// One face set of the shape per marker; `place` gives a shape point's
// position and `turn` a point normal's direction for marker m.
template <class Place, class Turn>
void AddMarkerFaces(const PolygonData& shape, std::size_t markers, const std::vector<Colour>& marker_colours,
                    const MarkerExportColours& colours, Place place, Turn turn,
                    std::vector<PolygonData>& out) {
    if (shape.faces <= 0 || markers == 0) return;
    const bool complete = MarkerNormalsComplete(shape);
    PolygonData d;
    d.Resize(shape.faces * static_cast<int>(markers), shape.largest);
    int face = 0;
    for (std::size_t m = 0; m < markers; ++m)
        for (int f = 0; f < shape.faces; ++f, ++face) {
            const int count = shape.counts[static_cast<std::size_t>(f)];
            d.counts[static_cast<std::size_t>(face)] = count;
            const P3 face_normal = OrUp(shape.face_normals[static_cast<std::size_t>(f)]);
            // The face normal is the shape's, not turned with the marker.
            d.face_normals[static_cast<std::size_t>(face)] = complete ? face_normal : P3{kNoValue, kNoValue, kNoValue};
            for (int p = 0; p < count; ++p) {
                const std::size_t k = d.At(face, p);
                const std::size_t s = shape.At(f, p);
                d.points[k] = place(m, shape.points[s]);
                if (complete) d.point_normals[k] = turn(m, OrUp(shape.point_normals[s]));
                else if (count > 2) d.point_normals[k] = Unit(turn(m, NeighbourNormal(shape, f, p)));
                d.colours[k] = PointColour(colours, m < marker_colours.size() ? marker_colours[m] : kNoColour,
                                           shape.colours[s]);
            }
        }
    out.push_back(std::move(d));
}

}  // namespace

bool MarkerNormalsComplete(const PolygonData& shape) {
    for (int f = 0; f < shape.faces; ++f) {
        if (Complete(shape.face_normals[static_cast<std::size_t>(f)])) continue;
        for (int p = 0; p < shape.counts[static_cast<std::size_t>(f)]; ++p)
            if (!Complete(shape.point_normals[shape.At(f, p)])) return false;
    }
    return true;
}

void AddExportedSymbolFaces(const PolygonData& shape, const MarkerPoints& symbols, const MarkerExportColours& colours,
                            std::vector<PolygonData>& out) {
    const auto place = [&symbols](std::size_t m, const P3& q) {
        const P3& at = symbols.positions[m];
        const P3& size = symbols.sizes[m];
        return P3{q[0] * size[0] + at[0], q[1] * size[1] + at[1], q[2] * size[2] + at[2]};
    };
    const auto same = [](std::size_t, const P3& n) { return n; };
    AddMarkerFaces(shape, symbols.positions.size(), symbols.colours, colours, place, same, out);
}

void AddExportedVectorFaces(const PolygonData& shape, const MarkerPoints& vectors, double fatness,
                            const MarkerExportColours& colours, std::vector<PolygonData>& out) {
    const auto place = [&vectors, fatness](std::size_t m, const P3& q) {
        const double L = vectors.lengths[m];
        const P3 r = Turned(vectors.rotations[m], {q[0] * L * fatness, q[1] * L, q[2] * L * fatness});
        const P3& at = vectors.positions[m];
        return P3{at[0] + r[0], at[1] + r[1], at[2] + r[2]};
    };
    const auto turn = [&vectors](std::size_t m, const P3& n) { return Turned(vectors.rotations[m], n); };
    AddMarkerFaces(shape, vectors.positions.size(), vectors.colours, colours, place, turn, out);
}

}  // namespace trevik
