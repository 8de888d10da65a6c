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

// Keeps the current colour and normal over a scope that draws in colours
// (and with normals) of its own, and sets them again with glColor and
// glNormal at the end.  Popping GL_CURRENT_BIT would restore the colour
// without colour tracking seeing it: the scope's last colour stayed the
// material, and an object after it that sets the colour then current
// (which changes nothing, so nothing is tracked) was lit with that
// material - a black graph frame left the graph's data objects black.
class KeptColourAndNormal {
public:
    KeptColourAndNormal();
    ~KeptColourAndNormal();
    KeptColourAndNormal(const KeptColourAndNormal&) = delete;
    KeptColourAndNormal& operator=(const KeptColourAndNormal&) = delete;

private:
    double colour_[4];
    double normal_[3];
};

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
