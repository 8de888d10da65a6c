/*
 * Stamps a marker shape onto a list of points and merges face sets into one. AddSymbolFaces
 * appends a single PolygonData holding a scaled and shifted copy of the shape for each point, and
 * JoinFaces can later flatten such a list. Both size their result first and then fill it with a
 * running face index, so the order of the input is kept.
 */
#include "trevik/graphs3d/symbol_faces.h"

#include <algorithm>

namespace trevik {

void AddSymbolFaces(const PolygonData& shape, const MarkerPoints& points, bool own_colours, const Colour& colour,
                    std::vector<PolygonData>& out) {
    if (shape.faces <= 0 || points.positions.empty()) return;
    PolygonData d;
    d.Resize(shape.faces * static_cast<int>(points.positions.size()), shape.largest);
    int face = 0;
    for (std::size_t s = 0; s < points.positions.size(); ++s)
        for (int f = 0; f < shape.faces; ++f, ++face) {
            const int count = shape.counts[static_cast<std::size_t>(f)];
            d.counts[static_cast<std::size_t>(face)] = count;
            d.face_normals[static_cast<std::size_t>(face)] = shape.face_normals[static_cast<std::size_t>(f)];
            for (int p = 0; p < count; ++p) {
                const auto& q = shape.points[shape.At(f, p)];
                const P3& at = points.positions[s];
                const P3& size = points.sizes[s];
                const std::size_t k = d.At(face, p);
                d.points[k] = {q[0] * size[0] + at[0], q[1] * size[1] + at[1], q[2] * size[2] + at[2]};
                d.point_normals[k] = shape.point_normals[shape.At(f, p)];
                const Colour& c = own_colours ? points.colours[s] : colour;
                // A negative first channel means no colour was given, and the shape's own point
                // colour shows through.
                d.colours[k] = c[0] < 0 ? shape.colours[shape.At(f, p)] : c;
            }
        }
    out.push_back(std::move(d));
}

PolygonData JoinFaces(const std::vector<PolygonData>& parts) {
    PolygonData all;
    int faces = 0, largest = 0;
    for (const PolygonData& p : parts) {
        faces += p.faces;
        // The joined set needs room for the widest face: parts with largest 3 and 4 give 4, and
        // the narrower faces leave slots unused.
        largest = std::max(largest, p.largest);
    }
    if (faces == 0) return all;
    all.Resize(faces, largest);
    int face = 0;
    for (const PolygonData& p : parts)
        for (int f = 0; f < p.faces; ++f, ++face) {
            all.counts[static_cast<std::size_t>(face)] = p.counts[static_cast<std::size_t>(f)];
            all.face_normals[static_cast<std::size_t>(face)] = p.face_normals[static_cast<std::size_t>(f)];
            // Corners are copied one by one through each set's own At, because a part's largest
            // can differ from the joined one.
            for (int j = 0; j < p.counts[static_cast<std::size_t>(f)]; ++j) {
                all.points[all.At(face, j)] = p.points[p.At(f, j)];
                all.point_normals[all.At(face, j)] = p.point_normals[p.At(f, j)];
                all.colours[all.At(face, j)] = p.colours[p.At(f, j)];
            }
        }
    return all;
}

}  // namespace trevik
