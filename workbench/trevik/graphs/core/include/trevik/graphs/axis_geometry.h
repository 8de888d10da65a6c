#pragma once
// Where the axes of a layer lie on the page and where their ticks, grids
// and labels go, in page units: the straight axes of cartesian layers, the
// angle circle and the radial ray of polar layers.  Lengths in points are
// turned into page units with `units` (page units per point of the page's
// paper).  Every division the formulas ask for is guarded: a zero-length
// axis, an empty scale, a step or period of 0 and counts of 0 or less draw
// what remains meaningful and never divide by zero.

#include "trevik/graphs/axis_data.h"

namespace trevik {

// Page units of a length in points on the page.
struct PointScale {
    double units_per_point = 1.0;
    int operator()(double points) const;
};

// ---- cartesian -----------------------------------------------------------

// The line of a cartesian axis inside the graph rectangle; false (and the
// axis untouched) when the layer's argument and function axes are both
// vertical or both horizontal.  `argument` and `function` are the layer's
// axes of roles 1 and 2 (null when missing).
bool ComputeCartesianEndPoints(AxisData& axis, const CRect& graph, const AxisData* argument, const AxisData* function);
// The outer normal of a cartesian axis (unit vector, (0, 0) for a
// zero-length axis).
DPoint CartesianOuterNormal(const AxisData& axis);
void ComputeCartesianTicks(const AxisData& axis, const PointScale& scale, AxisTicks& ticks);
void ComputeCartesianGrid(const AxisData& axis, const CRect& graph, AxisTicks& ticks);
// The direction in which the labels are pushed.
DPoint CartesianLabelDirection(const AxisData& axis);

// Whether tick `i` gets a mark (the value lies in the first..last and
// from..to ranges, taken in the direction of the scale).
bool TickInRange(const AxisData& axis, double value);

// ---- polar ---------------------------------------------------------------

// The circle of an angle axis; `argument` and `function` for the
// current-scale radius.  Writes the centre and radius into the axis and
// returns the bounding rectangle.
CRect ComputePolarCircle(AxisData& axis, const CRect& graph, const AxisData* argument, const AxisData* function);
void ComputePolarTicks(const AxisData& axis, const PointScale& scale, AxisTicks& ticks);

// ---- radial --------------------------------------------------------------

// The ray from the angle axis's centre to its circle.
void ComputeRadialEndPoints(AxisData& axis, const AxisData& angle_axis);
void ComputeRadialTicks(const AxisData& axis, const PointScale& scale, AxisTicks& ticks);
void ComputeRadialGrid(const AxisData& axis, AxisTicks& ticks);
DPoint RadialLabelDirection(const AxisData& axis);

// ---- labels --------------------------------------------------------------

// The texts of the major tick labels, with as few digits as the ticks'
// spacing needs: whole values as integers, other values with the same
// number of decimals, values below 1e-3 or from 1e7 on with an exponent
// (each mantissa down to the place the spacing needs; zero reads "0").
// A tick gets a text when its mark is drawn, or, when neither major side
// flag is set, when it lies on the axis (every tick of a polar axis).
void FormatTickLabels(const AxisData& axis, AxisTicks& ticks);

// Where a label of w x h page units goes when pushed from tick base `base`
// along the unit vector `u`; `mark` is the drawn length of the mark on one
// side.  The escapement is in tenths of a degree, counter-clockwise; the
// origin is the label's unturned top-left corner turned about its centre.
struct LabelPlace {
    int escapement = 0;
    CPoint origin;
    CPoint centre;
};
LabelPlace PlaceTickLabel(const AxisData& axis, const PointScale& scale, CPoint base, double mark, DPoint u, double w,
                          double h);

// The extent rectangle of an axis from its line (or circle box), grown by
// its major length, label offset and largest label.
CRect GrownExtent(const AxisData& axis, const PointScale& scale, const CRect& line_box);

// ---- click tests -----------------------------------------------------------

// A click at page point p near the line a..b within `tolerance` units,
// away from both ends (lines of 4 units or less take no click).  A point
// whose distance cannot be computed is no hit.
bool NearLine(CPoint p, CPoint a, CPoint b, double tolerance);

}  // namespace trevik
