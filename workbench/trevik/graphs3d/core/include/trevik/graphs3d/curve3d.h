#pragma once
// 3D curves: every function column of the bound data a space curve whose
// points are (function value, first argument, second argument) carried into
// the layer's box by its mapping; drawn as line strips, as pairs of points
// or as tubes of four-cornered polygons, coloured by the values that the
// error columns give, and saved as a line-strip file.

#include <array>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/layer_maps.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/graphs3d/vector_markers.h"
#include "trevik/objects/line_strip_file.h"

namespace trevik {

struct Curve3D {
    std::vector<P3> points;      // the rows without a no-value number, in order
    std::vector<double> values;  // per point, when the error columns give them
    std::vector<P3> vectors;     // per point, with three error columns a function
};

struct CurveStyle {
    bool lines = true, pairwise = false, tubes = false;
    int stacks = 20;  // raised to 10 when a tube is built
    double radius = 0.03;
    P3 distortion{1, 1, 1};
    // Colours by value (lit lists only): the scale's colour-after-error flag
    // and a scale of two different values.
    bool coloured = false;
    ColourScale scale;
};

// Nothing (false, `out` untouched) unless the arguments have two values a
// row, the functions as many rows and the mapping is set.  Error columns
// give values with one column per function, vectors (mapped as e3, e1, e2)
// and their lengths as values with three.
bool BuildCurves(const ColumnNumbers& arguments, const ColumnNumbers& functions, const ColumnNumbers* errors,
                 const LayerFrame& layer, const std::array<int, 3>& codes, std::vector<Curve3D>& out);

class CurveLineSink {
public:
    virtual ~CurveLineSink() = default;
    virtual void BeginStrip() = 0;
    virtual void SetColour(const Colour& c) = 0;
    virtual void Vertex(const P3& p) = 0;
    virtual void EndStrip() = 0;
};

// One strip a curve, or with the pairwise style one two-point strip for
// each complete pair (a last unpaired point is not drawn).
void EmitCurveLines(const std::vector<Curve3D>& curves, const CurveStyle& style, bool lit, CurveLineSink& sink);
// The tube around every connection (only the pairs' with the pairwise
// style); a connection of zero length has none.
void EmitCurveTubes(const std::vector<Curve3D>& curves, const CurveStyle& style, bool lit, PolygonSink& sink);

// The points of all curves, curve 1 first, with the distance and threshold
// rules of the symbols.
MarkerPoints CurveSymbols(const std::vector<Curve3D>& curves, const MarkerRules& rules, const ColourScale& scale);

// The points of all curves, curve 1 first, as vector candidates (values
// and error-bar vectors where the error columns give them).
std::vector<MarkerCandidate> CurveVectorCandidates(const std::vector<Curve3D>& curves);

// Every curve one strip of its points, without colours and texture
// coordinates; `rows` is the header's second number.
LineStripData CurveLineStrips(const std::vector<Curve3D>& curves, int rows);

}  // namespace trevik
