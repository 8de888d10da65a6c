/*
 * Keeps a polygon mesh in two OpenGL buffers, one for interleaved point values and one for
 * indices, and draws it with vertex arrays. Upload moves the bulk data to GL and keeps just the
 * layout, the draw ranges and the last attribute values, which Draw then needs. Upload, Valid,
 * Draw and Delete need a current GL context, and Draw expects a successful Upload before it.
 */
#include "trevik/objects/polygon_buffers.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace trevik {

bool PolygonBuffers::Upload(PolygonMesh mesh) {
    Delete();
    glGenBuffers(1, &points_);
    glGenBuffers(1, &indices_);
    if (points_ == 0 || indices_ == 0) {
        Delete();
        return false;
    }
    // Buffer bindings belong to the client vertex array state, so the pop below restores what the
    // caller had bound.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, points_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.points.size() * sizeof(float)), mesh.points.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)), mesh.indices.data(),
                 GL_STATIC_DRAW);
    glPopClientAttrib();
    // glBufferData has no return value; a lack of memory shows only through glGetError. Both
    // buffers are then given up, so no half-filled pair remains.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        Delete();
        return false;
    }
    mesh.points = {};
    mesh.indices = {};
    layout_ = std::move(mesh);
    return true;
}

bool PolygonBuffers::Valid() const { return points_ != 0 && indices_ != 0 && glIsBuffer(points_) && glIsBuffer(indices_); }

void PolygonBuffers::Draw() const {
    // While a buffer is bound, GL reads pointer arguments as byte offsets into it. With a normal
    // offset of 3 floats, the normals start at byte 12.
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    const GLsizei stride = static_cast<GLsizei>(sizeof(float)) * layout_.stride;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, points_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, offset(0));
    if (layout_.normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, offset(sizeof(float) * static_cast<std::size_t>(layout_.normal_offset)));
    }
    if (layout_.colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, stride, offset(sizeof(float) * static_cast<std::size_t>(layout_.colour_offset)));
    }
    if (layout_.textures) {
        // The coordinates of texture unit 0, as glTexCoord gives them.
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, offset(sizeof(float) * static_cast<std::size_t>(layout_.texture_offset)));
    }
    std::vector<const void*> starts;
    for (const PolygonDraw& draw : layout_.draws) {
        if (draw.firsts.size() == 1) {
            glDrawElements(draw.mode, draw.counts[0], GL_UNSIGNED_INT, offset(sizeof(std::uint32_t) * static_cast<std::size_t>(draw.firsts[0])));
            continue;
        }
        starts.clear();
        for (int first : draw.firsts) starts.push_back(offset(sizeof(std::uint32_t) * static_cast<std::size_t>(first)));
        // Polygons cannot share one range, so their ranges go out together in one call: firsts 0
        // and 5 become byte offsets 0 and 20.
        glMultiDrawElements(draw.mode, draw.counts.data(), GL_UNSIGNED_INT, starts.data(), static_cast<GLsizei>(starts.size()));
    }
    glPopClientAttrib();
    // Drawing from enabled arrays leaves the current normal, colour and texture coordinate
    // undefined. Setting the last point's values gives later drawing the state that point-by-point
    // calls would have left.
    if (layout_.normals) glNormal3fv(layout_.last_normal.data());
    if (layout_.colours) glColor4fv(layout_.last_colour.data());
    if (layout_.textures) glTexCoord2fv(layout_.last_texture.data());
}

// Names are cleared after deletion, so a second call does nothing; names the context does not know
// are simply dropped.
void PolygonBuffers::Delete() {
    if (points_ != 0 && glIsBuffer(points_)) glDeleteBuffers(1, &points_);
    if (indices_ != 0 && glIsBuffer(indices_)) glDeleteBuffers(1, &indices_);
    points_ = indices_ = 0;
}

}  // namespace trevik
