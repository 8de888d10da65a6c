#pragma once
// The faces of a polygon object as buffer-object data: every distinct point
// (its coordinates with the normal, colour and texture coordinates it is
// drawn with) stored once, and the faces as indices into them, in runs of
// one primitive each, in the order of the file.  Drawing these runs gives
// the picture of drawing the faces point by point (the same points, values,
// primitives and order), with the geometry uploaded once instead of being
// walked through the vertex calls on every frame.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "trevik/objects/polygon_file.h"

namespace trevik {

struct PolygonMeshOptions {
    double scale = 1.0;                // the object's data scale, applied to the coordinates
    bool geometry_only = false;        // coordinates alone (the shadows)
    bool texture_coordinates = false;  // the file's texture coordinates are drawn
    int normal_mode = 1;               // 1 computed per corner, 2 from the file, 3 one normal set by the caller
};

// One draw call: a single range of indices, or (several ranges) one
// multi-draw of separate polygons.
struct PolygonDraw {
    unsigned mode = 0;  // GL_TRIANGLES, GL_QUADS or GL_POLYGON
    std::vector<int> firsts, counts;
};

struct PolygonMesh {
    bool normals = false, colours = false, textures = false;
    // Floats per point: x y z, then nx ny nz, r g b a and s t where given.
    int stride = 3;
    int normal_offset = 0, colour_offset = 0, texture_offset = 0;
    std::vector<float> points;
    std::vector<std::uint32_t> indices;
    std::vector<PolygonDraw> draws;
    // The last values given, where the point-by-point drawing leaves the
    // current normal, colour and texture coordinates.
    std::array<float, 3> last_normal{};
    std::array<float, 4> last_colour{};
    std::array<float, 2> last_texture{};

    std::size_t PointCount() const { return points.size() / static_cast<std::size_t>(stride); }
};

// No mesh when a normal, colour or texture coordinate is given to a later
// point but not to the first point drawn: the points before it take the
// value current when the object is drawn, which no array holds.
std::optional<PolygonMesh> BuildPolygonMesh(const PolygonData& data, const PolygonMeshOptions& options);

// The unit normal (a - b) x (b - c), in single precision as the drawing
// takes it; a zero vector stays zero.
std::array<double, 3> CornerNormal(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                   const std::array<double, 3>& c);

}  // namespace trevik
