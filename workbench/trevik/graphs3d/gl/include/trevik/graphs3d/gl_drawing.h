#pragma once
// OpenGL ends of the plain geometry: the polygon sink that cross-sections
// and surfaces compile into, the line sink of axis ticks, the glyph lists
// of an outline font (tessellated, optionally extruded) and the drawing of
// a label through its frame.  Every function needs a current context; the
// compiling ones return 0 and compile nothing without one.

#include <string>

#include "trevik/graphs3d/axis_geometry.h"
#include "trevik/graphs3d/glyph_font.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

class GLPolygonSink : public PolygonSink {
public:
    void Begin() override;
    void Normal(const P3& n) override;
    void SetColour(const Colour& c) override;
    void Vertex(const P3& p) override;
    void End() override;
};

class GLLineSink : public AxisLineSink {
public:
    void Segment(const P3& a, const P3& b) override;
    void Loop(const std::vector<P3>& points) override;
};

bool HasCurrentContext();

// The faces as polygons; normals and colours (a negative red: none) only
// when lit.
void DrawPolygonData(const PolygonData& data, bool lit);

// 256 consecutive lists, one per character code: the filled outline (or
// its contours as lines), with sides of the given depth when extruded.
// The first list's name, 0 without a context.
unsigned CompileGlyphLists(const GlyphFont& font, double extrusion, bool filled);
void DeleteGlyphLists(unsigned base);

// Draws the text's glyph lists at the frame: translated to its anchor,
// rotated by the three angles (x, then y, then z, degrees), moved by the
// centring offset and scaled.
void DrawLabel(unsigned base, const std::string& text, const LabelFrame& frame, const P3& rotation);

}  // namespace trevik
