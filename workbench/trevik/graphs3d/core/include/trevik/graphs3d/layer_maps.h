#pragma once
// How a layer of a 3D graph puts data on its axes: its origin in the graph
// box, the three data values of a point sent to the coordinate axes by
// their mapping codes, the six maps (cartesian, cylindrical, spherical;
// scaled into the box or raw in data units) and the autoscale that fits
// the axis ranges to the data.

#include <array>
#include <vector>

#include "trevik/graphs3d/tetra_grid.h"

namespace trevik {

enum LayerKind : int { kCartesianLayer = 1, kPolarLayer = 2, kCylinderLayer = 3 };

// What a coordinate axis supplies: start S and end E in graph coordinates
// (a circular axis: S the centre, E the point at angle 0), its value range
// (from > to: reversed) and its unit direction u, binormal b and normal n.
struct AxisFrame {
    P3 start{}, end{};
    double from = 0, to = 1;
    P3 u{1, 0, 0}, b{0, 1, 0}, n{0, 0, 1};
};

struct LayerFrame {
    int kind = kCartesianLayer;
    P3 origin{};
    // Positions 1..3 of the layer's axis list are the coordinate axes,
    // whatever their kinds.
    std::vector<AxisFrame> axes;
};

// The origin in the graph box (corners 1..8 at index 0..7): cartesian
// corner 6, polar the middle of corners 6 and 4, cylinder of 6 and 3.
P3 GetGraphOrigin(int layer_kind, const std::array<P3, 8>& corners);

// The values axes 1..3 receive: the value whose code is k (the later of
// two), 0 for an axis that receives none.
std::array<double, 3> ValuesOnAxes(double a1, double a2, double a3, int c1, int c2, int c3);

// The point of the box (false, and P untouched, when the layer has fewer
// than the three coordinate axes; a layer imported with fewer draws
// nothing).  clamp limits the scaled fractions to [0, 1].
bool MapPoint(const LayerFrame& layer, double a1, double a2, double a3, int c1, int c2, int c3, P3& p, bool clamp);
// The same in data units (directions of vectors): cartesian (X, Y, Z);
// cylindrical needs axis 1, spherical axes 1 and 2.
bool MapRaw(const LayerFrame& layer, double a1, double a2, double a3, int c1, int c2, int c3, P3& p);

// A coordinate axis' range and ticks as the autoscale leaves them.
struct AxisScale {
    double from = 0, to = 1;
    double step = 0.1, first = 0, last = 1;
    int major = 10;
};

// Fits the three coordinate axes to the points (values already on axes
// 1..3).  Points with a no-value marker on any axis take no part.  false,
// and nothing changed, when no point is complete.
bool AutoscaleAxes(int layer_kind, const std::vector<std::array<double, 3>>& points, std::array<AxisScale, 3>& axes);

}  // namespace trevik
