#pragma once
// The frame a layer's curves stay inside, in page units, and the clipping
// of the curves' lines, areas and symbols to it.  The frame of a cartesian
// layer is the parallelogram its argument and function axes span (a
// rectangle for the usual orthogonal axes), of a polar layer the disc of
// its radial axis (as a circumscribed polygon).  It is grown by one unit so
// that the points the mapping clamps one unit outside a limit still draw
// along the edge.  The clipping is geometric, not the painter's, so that
// every device (screen, printer, PDF, SVG) gets the same cut shapes.

#include <array>
#include <span>
#include <vector>

#include "trevik/graphs/curve_geometry.h"

namespace trevik {

class LayerFrame {
public:
    // No frame: nothing is clipped (a layer without two usable axes).
    LayerFrame() = default;
    static LayerFrame Of(const LayerAxes& axes, CPoint origin);
    bool valid() const { return !planes_.empty(); }
    bool Inside(CPoint p) const;
    bool Contains(const CRect& box) const;
    // The pieces of a polyline inside the frame (one polyline leaves as
    // several when it goes out and comes back).
    std::vector<std::vector<CPoint>> ClipPolyline(std::span<const CPoint> line) const;
    // A closed polygon cut to the frame; empty when nothing is left.
    std::vector<CPoint> ClipPolygon(std::span<const CPoint> polygon) const;

private:
    struct Plane {
        double nx, ny, c;  // inside where nx·x + ny·y <= c
    };
    std::vector<Plane> planes_;
};

// The outline of the ellipse in a box, as a polygon of `count` points.
std::vector<CPoint> EllipseOutline(const CRect& box, int count = 48);

}  // namespace trevik
