/*
 * Turns polygon data into an indexed mesh of interleaved floats for buffer drawing.
 * BuildPolygonMesh first finds which attributes occur and fixes the layout, then walks the faces
 * as point-by-point drawing would, carrying the current normal, colour and texture coordinate from
 * corner to corner. A hash table merges corners whose floats are all equal, and neighbouring faces
 * of the same kind share a draw. Where a corner would depend on a value set before the drawing
 * began, no mesh is returned.
 */
#include "trevik/objects/polygon_mesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace trevik {

// Unit normal at b from the cross product of a-b and b-c, worked out in float. Its direction
// follows the order of the points: (1,0,0), (0,0,0), (0,1,0) gives (0,0,-1).
std::array<double, 3> CornerNormal(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                   const std::array<double, 3>& c) {
    const float u[3] = {static_cast<float>(a[0] - b[0]), static_cast<float>(a[1] - b[1]), static_cast<float>(a[2] - b[2])};
    const float v[3] = {static_cast<float>(b[0] - c[0]), static_cast<float>(b[1] - c[1]), static_cast<float>(b[2] - c[2])};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Points that coincide or lie in one line have no normal; the zero vector is returned rather
    // than divided by zero.
    if (length > 0)
        for (float& x : n) x /= length;
    return {n[0], n[1], n[2]};
}

namespace {

// Points are the same when their floats are the same bits (so that -0 and
// +0, which light alike, still stay what the file gave).
class PointTable {
public:
    // The size is a power of two, so a mask can replace the remainder, and at least twice
    // `expected`: 24 corners give 64 slots. The table does not grow, so `expected` must not be
    // less than the number of points added, or the search for a free slot might not end.
    PointTable(std::vector<float>& points, int stride, std::size_t expected) : points_(points), stride_(stride) {
        std::size_t size = 16;
        while (size < 2 * expected) size *= 2;
        slots_.assign(size, kEmpty);
    }

    // Returns the index of an equal point or appends a new one. Collisions move on to the next
    // slot, wrapping at the end. `point` must hold `stride_` floats.
    std::uint32_t Index(const float* point) {
        std::size_t slot = Hash(point) & (slots_.size() - 1);
        while (slots_[slot] != kEmpty) {
            if (std::memcmp(&points_[static_cast<std::size_t>(slots_[slot]) * stride_], point, sizeof(float) * stride_) == 0)
                return slots_[slot];
            slot = (slot + 1) & (slots_.size() - 1);
        }
        const auto index = static_cast<std::uint32_t>(points_.size() / static_cast<std::size_t>(stride_));
        points_.insert(points_.end(), point, point + stride_);
        slots_[slot] = index;
        return index;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::size_t Hash(const float* point) const {
        std::uint64_t h = 1469598103934665603ull;
        for (int k = 0; k < stride_; ++k) {
            std::uint32_t bits;
            std::memcpy(&bits, point + k, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        // Multiplication carries differences only towards the higher bits, while the slot comes
        // from the lowest ones. Floats such as 1.0 and 2.0 differ only in high bits, so the high
        // half is folded back down.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    // Refers to the mesh's own vector: new points land directly in the mesh, which must outlive
    // the table.
    std::vector<float>& points_;
    const int stride_;
    std::vector<std::uint32_t> slots_;
};

// Counts below 3 also become GL_POLYGON, so they cannot shift the grouping of a triangle or
// quadrilateral run.
GLenum FaceMode(int count) { return count == 3 ? GL_TRIANGLES : count == 4 ? GL_QUADS : GL_POLYGON; }

}  // namespace

// With normal_mode 1 normals are computed at the corners, with 2 they come from the data. With
// geometry_only just positions remain, so more corners merge: a cube of six quadrilaterals has 24
// indices but 8 points.
std::optional<PolygonMesh> BuildPolygonMesh(const PolygonData& data, const PolygonMeshOptions& options) {
    PolygonMesh mesh;
    const bool attributes = !options.geometry_only;
    // Which values the faces give at all decides the layout.
    if (attributes) {
        mesh.normals = options.normal_mode == 1;
        for (int f = 0; f < data.faces; ++f) {
            if (options.normal_mode == 2 && Complete(data.face_normals[static_cast<std::size_t>(f)])) mesh.normals = true;
            for (int j = 0; j < data.counts[static_cast<std::size_t>(f)]; ++j) {
                const std::size_t at = data.At(f, j);
                if (options.normal_mode == 2 && Complete(data.point_normals[at])) mesh.normals = true;
                if (Complete(data.colours[at])) mesh.colours = true;
                if (options.texture_coordinates && Complete(data.textures[at])) mesh.textures = true;
            }
        }
    }
    int stride = 3;
    // std::exchange returns the old stride as the offset and then enlarges it. Normals and colours
    // without textures give offsets 3 and 6 and a stride of 10.
    if (mesh.normals) mesh.normal_offset = std::exchange(stride, stride + 3);
    if (mesh.colours) mesh.colour_offset = std::exchange(stride, stride + 4);
    if (mesh.textures) mesh.texture_offset = std::exchange(stride, stride + 2);
    mesh.stride = stride;

    std::size_t corners = 0;
    for (int f = 0; f < data.faces; ++f) corners += static_cast<std::size_t>(std::max(0, data.counts[static_cast<std::size_t>(f)]));
    PointTable table(mesh.points, stride, corners);
    mesh.indices.reserve(corners);

    // The current values as the point-by-point drawing carries them.
    bool has_normal = false, has_colour = false, has_texture = false;
    // Room for the widest layout: 3 + 3 + 4 + 2 floats. Values stay here between corners, which is
    // how a corner without its own value takes the last one given.
    std::array<float, 12> point{};
    const auto put = [&point](int offset, const auto& values) {
        for (std::size_t k = 0; k < values.size(); ++k) point[static_cast<std::size_t>(offset) + k] = static_cast<float>(values[k]);
    };
    const double k = options.scale;
    for (int f = 0; f < data.faces; ++f) {
        const int count = data.counts[static_cast<std::size_t>(f)];
        const GLenum mode = FaceMode(count);
        // Runs of triangles and of quadrilaterals are one primitive each; a
        // polygon is its own, joined to the polygons before it in one call.
        if (mesh.draws.empty() || mesh.draws.back().mode != mode) mesh.draws.push_back({mode, {}, {}});
        PolygonDraw& draw = mesh.draws.back();
        // Two triangles and a quadrilateral give two draws, the first from index 0 with 6 indices,
        // the second from 6 with 4. Two pentagons give one draw with firsts 0 and 5 and counts of
        // 5.
        if (mode == GL_POLYGON || draw.firsts.empty()) {
            draw.firsts.push_back(static_cast<int>(mesh.indices.size()));
            draw.counts.push_back(0);
        }
        const auto& face_normal = data.face_normals[static_cast<std::size_t>(f)];
        // Set before the corners, so it holds until a corner brings its own normal, which then
        // carries on to the corners after it.
        if (attributes && options.normal_mode == 2 && Complete(face_normal)) {
            put(mesh.normal_offset, face_normal);
            has_normal = true;
        }
        for (int j = 0; j < count; ++j) {
            const std::size_t at = data.At(f, j);
            if (attributes) {
                if (options.normal_mode == 2 && Complete(data.point_normals[at])) {
                    put(mesh.normal_offset, data.point_normals[at]);
                    has_normal = true;
                }
                if (options.texture_coordinates && Complete(data.textures[at])) {
                    put(mesh.texture_offset, data.textures[at]);
                    has_texture = true;
                }
                if (Complete(data.colours[at])) {
                    put(mesh.colour_offset, data.colours[at]);
                    has_colour = true;
                }
                if (options.normal_mode == 1) {
                    // The neighbours wrap around the face: in one of 4 points, corner 0 lies
                    // between corners 3 and 1.
                    const int previous = j == 0 ? count - 1 : j - 1, next = j == count - 1 ? 0 : j + 1;
                    put(mesh.normal_offset, CornerNormal(data.points[data.At(f, previous)], data.points[at], data.points[data.At(f, next)]));
                    has_normal = true;
                }
                // The layout has an attribute that no corner or face has given so far, for example
                // when only the second face is coloured. Point-by-point drawing would use GL's
                // current value here, which is not known, so the caller gets no mesh.
                if ((mesh.normals && !has_normal) || (mesh.colours && !has_colour) || (mesh.textures && !has_texture))
                    return std::nullopt;
            }
            const auto& p = data.points[at];
            put(0, std::array<double, 3>{p[0] * k, p[1] * k, p[2] * k});
            mesh.indices.push_back(table.Index(point.data()));
            ++draw.counts.back();
        }
    }
    // PolygonBuffers::Draw sets these after drawing, as the values that the last corner leaves
    // behind.
    if (mesh.normals) std::memcpy(mesh.last_normal.data(), &point[static_cast<std::size_t>(mesh.normal_offset)], sizeof mesh.last_normal);
    if (mesh.colours) std::memcpy(mesh.last_colour.data(), &point[static_cast<std::size_t>(mesh.colour_offset)], sizeof mesh.last_colour);
    if (mesh.textures) std::memcpy(mesh.last_texture.data(), &point[static_cast<std::size_t>(mesh.texture_offset)], sizeof mesh.last_texture);
    return mesh;
}

}  // namespace trevik
