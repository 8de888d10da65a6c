#pragma once
// How a curve's data points land on the page and what is drawn of them,
// in page units: the linear mapping through a cartesian layer's argument
// and function axes or a polar layer's angle and radial axes, the clamp to
// the clip rectangle (a point beyond it goes one unit outside, so lines run
// along its edge), the layer's origin and limits, the lines, steps,
// histogram bars, symbols and error bars of a column, the spline through
// its points and the ranges that adjust the axes to new data.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trevik/graphs/axis_data.h"
#include "trevik/graphs/curve_style.h"

namespace trevik {

// The layer's axes as a curve maps through them: axis 1 (argument) and
// axis 2 (function) of a cartesian (1) or polar (2) layer.
struct LayerAxes {
    int layer_kind = 1;
    const AxisData* argument = nullptr;
    const AxisData* function = nullptr;
};

bool AreAxesOrthogonal(const LayerAxes& axes);
// The crossing of a cartesian layer's two axes; (0, 0) for a polar layer or
// axes that are not orthogonal.
CPoint LayerOrigin(const LayerAxes& axes);

// The sides of the clip that the limit flags take from the axes.
struct LimitRect {
    CRect rect;
    bool left = false, right = false, top = false, bottom = false;
};
LimitRect LayerLimits(const LayerAxes& axes, bool arg_begin, bool arg_end, bool func_begin, bool func_end);
// The clip rectangle: the visible rectangle, with the sides the limits set.
CRect ClipRect(const CRect& visible, const LimitRect& limits);

struct CurveMapping {
    LayerAxes axes;
    CPoint origin;
    CRect clip;
};
// Page point of (x, y); the no-value marker as y gives the base point of
// x on the argument axis, as x the point of y on the function axis.
CPoint MapToPage(const CurveMapping& mapping, double x, double y);
bool IsNoValue(double value);

// One data point of a column: its point, its base point on the argument
// axis and its step corner (x at the height of the row before).
struct MappedRow {
    CPoint point, base, corner;
};

// The pieces a connection draws: polylines with the line pen, filled
// quadrilaterals under the curve (outlined for histograms).
struct ConnectionShapes {
    std::vector<std::vector<CPoint>> lines;
    std::vector<std::array<CPoint, 4>> areas;
    bool areas_outlined = false;
};
// `rows` are the valid rows of a column in row order.
ConnectionShapes ConnectRows(std::span<const MappedRow> rows, int connection, bool base_shown);

// A symbol at (m, o) with half-size g: a closed outline (square, circle's
// box as two corners, triangles, rhomb) or line pairs (crosses, star).
struct SymbolShapeGeometry {
    bool ellipse = false;             // outline holds the box's two corners
    std::vector<CPoint> outline;      // polygon (or the ellipse box)
    std::vector<std::array<CPoint, 2>> strokes;
};
SymbolShapeGeometry SymbolAt(int shape, CPoint centre, int g);

// The spline of a column: n points (x, y) interpolated at `at`; false when
// the arguments are not increasing (a decreasing series is turned round
// first) or an abscissa lies outside their range.  One to three points are
// interpolated by a constant, a line and a parabola.
bool Interpolate1D(std::span<const double> x, std::span<const double> y, std::span<const double> at,
                   std::span<double> values, std::string* problem = nullptr);
// N + 1 abscissas evenly from the first to the last argument.
std::vector<double> SplineAbscissas(double first, double last, int intervals);

// The smallest and largest valid value of some arrays.
struct DataRange {
    double low = 0.0, high = 0.0;
    bool valid = false;  // spread above 1e-7 of the values' size
};
void WidenRange(std::optional<std::pair<double, double>>& range, std::span<const double> values);
DataRange UsableRange(const std::optional<std::pair<double, double>>& range);
// Fits a cartesian or radial scale to the range (a reversed axis stays
// reversed), or a polar axis's turn to 0..high.
void AdjustScale(AxisData& axis, const DataRange& range, bool polar_turn);

}  // namespace trevik
