/*
 * Issues OpenGL calls for geometry computed elsewhere, either at once or into whatever display
 * list is open. The sinks forward each call unchanged, so Normal and SetColour must precede the
 * Vertex they apply to. Glyph outlines go through CompileGlyphLists, which tessellates the faces
 * and records one list per character code, and the base it returns is what DrawLabel and
 * DeleteGlyphLists take. Each glyph list ends by moving the model-view matrix along by its
 * advance, which is how DrawLabel sets a whole string with one call.
 */
#include "trevik/graphs3d/gl_drawing.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <deque>

namespace trevik {

void GLPolygonSink::Begin() { glBegin(GL_POLYGON); }
void GLPolygonSink::Normal(const P3& n) { glNormal3d(n[0], n[1], n[2]); }
void GLPolygonSink::SetColour(const Colour& c) { glColor4d(c[0], c[1], c[2], c[3]); }
void GLPolygonSink::Vertex(const P3& p) { glVertex3d(p[0], p[1], p[2]); }
void GLPolygonSink::End() { glEnd(); }

void GLLineSink::Segment(const P3& a, const P3& b) {
    glBegin(GL_LINES);
    glVertex3d(a[0], a[1], a[2]);
    glVertex3d(b[0], b[1], b[2]);
    glEnd();
}

void GLLineSink::Loop(const std::vector<P3>& points) {
    glBegin(GL_LINE_LOOP);
    for (const P3& p : points) glVertex3d(p[0], p[1], p[2]);
    glEnd();
}

bool HasCurrentContext() { return QOpenGLContext::currentContext() != nullptr; }

KeptColourAndNormal::KeptColourAndNormal() {
    glGetDoublev(GL_CURRENT_COLOR, colour_);
    glGetDoublev(GL_CURRENT_NORMAL, normal_);
}

KeptColourAndNormal::~KeptColourAndNormal() {
    glColor4dv(colour_);
    glNormal3dv(normal_);
}

namespace {

// The tessellator's callbacks; new vertices of crossing contours live in
// the deque until the tessellation ends.
struct TessState {
    // A deque, because push_back leaves earlier elements where they are and the tessellator keeps
    // pointers to them.
    std::deque<std::array<GLdouble, 3>> extra;
};

void TessBegin(GLenum type) { glBegin(type); }
void TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void TessEnd() { glEnd(); }
void TessCombine(GLdouble coords[3], void* /*vertex*/[4], GLfloat /*weight*/[4], void** out, void* user) {
    auto* state = static_cast<TessState*>(user);
    state->extra.push_back({coords[0], coords[1], coords[2]});
    *out = state->extra.back().data();
}

// The tessellator holds pointers into points and state until gluTessEndPolygon, so both must
// outlive that call; a vector that reallocated would leave them dangling.
void FillFace(GLUtesselator* tess, const GlyphShape& g, double z, double normal) {
    std::deque<std::array<GLdouble, 3>> points;
    TessState state;
    glNormal3d(0, 0, normal);
    gluTessBeginPolygon(tess, &state);
    for (const auto& contour : g.contours) {
        gluTessBeginContour(tess);
        for (const GlyphPoint& p : contour) {
            points.push_back({p.x, p.y, z});
            gluTessVertex(tess, points.back().data(), points.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
}

}  // namespace

unsigned CompileGlyphLists(const GlyphFont& font, double extrusion, bool filled) {
    if (!HasCurrentContext()) return 0;
    const GLuint base = glGenLists(256);
    if (base == 0) return 0;
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr) {
        glDeleteLists(base, 256);
        return 0;
    }
    using Callback = void (*)();
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessCombine));
    // Overlapping strokes with the same direction sum to winding 2 and stay filled, while a hole
    // running against its outer contour sums to 1 - 1 = 0 and stays open.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    for (unsigned code = 0; code < 256; ++code) {
        const GlyphShape& g = font.glyphs[code];
        glNewList(base + code, GL_COMPILE);
        if (filled) {
            FillFace(tess, g, 0, 1);
            if (extrusion > 0) {
                // The back face: an extrusion of 2 puts it at z = -2, facing -z.
                FillFace(tess, g, -extrusion, -1);
                for (const auto& contour : g.contours) {
                    glBegin(GL_QUAD_STRIP);
                    // One step past the last point closes the strip: with 4 points, i = 4 gives
                    // point 0 again. The modulo needs non-empty contours, which BuildGlyphFont
                    // ensures by keeping only those with 3 or more points.
                    for (std::size_t i = 0; i <= contour.size(); ++i) {
                        const GlyphPoint& p = contour[i % contour.size()];
                        const GlyphPoint& q = contour[(i + 1) % contour.size()];
                        // Perpendicular to the edge from p to q and as long as that edge, so
                        // lighting depends on GL_NORMALIZE.
                        glNormal3d(q.y - p.y, p.x - q.x, 0);
                        glVertex3d(p.x, p.y, 0);
                        glVertex3d(p.x, p.y, -extrusion);
                    }
                    glEnd();
                }
            }
        } else {
            for (const auto& contour : g.contours) {
                glBegin(GL_LINE_LOOP);
                for (const GlyphPoint& p : contour) glVertex3d(p.x, p.y, 0);
                glEnd();
            }
        }
        // Recorded for blank glyphs too, so a space still moves the next character along.
        glTranslated(g.advance_x, g.advance_y, 0);
        glEndList();
    }
    gluDeleteTess(tess);
    return base;
}

void DeleteGlyphLists(unsigned base) {
    if (base != 0 && HasCurrentContext()) glDeleteLists(base, 256);
}

// The calls apply to a glyph vertex in reverse: scale, offset, rotation about z, y, x, then the
// anchor. The push and pop also discard the advances that the glyph lists add up.
void DrawLabel(unsigned base, const std::string& text, const LabelFrame& f, const P3& rotation) {
    if (base == 0 || text.empty()) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(f.anchor[0], f.anchor[1], f.anchor[2]);
    glRotated(rotation[0], 1, 0, 0);
    glRotated(rotation[1], 0, 1, 0);
    glRotated(rotation[2], 0, 0, 1);
    glTranslated(f.offset[0], f.offset[1], f.offset[2]);
    // Only x and y are scaled, so an extrusion of 0.5 stays 0.5 deep at any label size.
    glScaled(f.scale, f.scale, 1);
    glListBase(base);
    // Unsigned bytes keep codes from 128 up positive, so 0xE9 calls list base + 233.
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    glPopMatrix();
}

void DrawPolygonData(const PolygonData& d, bool lit) {
    for (int f = 0; f < d.faces; ++f) {
        glBegin(GL_POLYGON);
        if (lit && Complete(d.face_normals[static_cast<std::size_t>(f)])) glNormal3dv(d.face_normals[static_cast<std::size_t>(f)].data());
        for (int p = 0; p < d.counts[static_cast<std::size_t>(f)]; ++p) {
            const std::size_t k = d.At(f, p);
            // A point without a complete normal keeps the one set last, from the face or an
            // earlier point.
            if (lit && Complete(d.point_normals[k])) glNormal3dv(d.point_normals[k].data());
            if (lit && Complete(d.colours[k]) && d.colours[k][0] >= 0) glColor4dv(d.colours[k].data());
            glVertex3dv(d.points[k].data());
        }
        glEnd();
    }
}


}  // namespace trevik
