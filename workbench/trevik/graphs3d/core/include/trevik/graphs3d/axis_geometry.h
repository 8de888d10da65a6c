#pragma once
// Where a 3D axis stands in its graph's box and what it draws there: the
// orientations open to an axis kind in a graph kind with their placement
// (start, end and normal from the box corners), the values and texts of
// the major ticks, the axis line and tick marks of straight and circular
// axes (sent to a line sink) with a frame per tick that the labels hang
// from, and the placement of each label from the glyph metrics.

#include <array>
#include <string>
#include <vector>

#include "trevik/graphs3d/tetra_grid.h"

namespace trevik {

enum AxisKind : int { kAxisX = 1, kAxisZ = 2, kAxisY = 3, kAxisRadial = 4, kAxisPhi = 5, kAxisTheta = 6 };

struct OrientationEntry {
    const char* text;
    int code;
};

// The entries of the orientation list, "Custom" last (left out with
// no_custom); empty for a pairing without placements.
std::vector<OrientationEntry> AxisOrientations(int axis_kind, int graph_kind, bool no_custom);
// Start, end and normal (a corner difference) of the code; false, and the
// outputs untouched, for a combination without placement.  corners[0] is
// corner 1.
bool ComputeAxisPlacement(int code, int axis_kind, int graph_kind, const std::array<P3, 8>& corners, P3& start,
                          P3& end, P3& normal);

// The values from + i step (i = 0..major; within 1e-10 of from or to they
// become exactly that) and their label texts: integers when every value is
// one, else the shortest decimals padded with zeros to one width.
struct TickValues {
    std::vector<double> values;
    std::vector<std::string> texts;
};
TickValues ComputeTickValues(double from, double to, double step, int major);

// Where the tick marks of an axis go.
class AxisLineSink {
public:
    virtual ~AxisLineSink() = default;
    virtual void Segment(const P3& a, const P3& b) = 0;
    virtual void Loop(const std::vector<P3>& points) = 0;
};

struct AxisTickSettings {
    int kind = kAxisX;
    P3 start{}, end{}, normal{};
    double sign = 1;                  // direction of a circular axis
    double first = 0, last = 1;       // ticks outside are not drawn
    int major = 10, minor = 1;
    bool first_major = true, second_major = false, first_minor = false, second_minor = false;
    double length = 0.05;             // major tick length
    double minor_percent = 50;        // minor tick length in percent
    double angle1 = 0, angle2 = 180;  // degrees
};

// Column 0 the first-side tick vector, 1 the second-side one, 2 the axis
// direction (circular: the tangent), 3 the tick's position.
using TickFrame = std::array<P3, 4>;

struct AxisTicks {
    std::vector<TickFrame> frames;
    P3 u{}, b{}, n{};
    // "Axis normal not set", "Axis start/end points the same" or empty.
    std::string message;
};

// The axis line and ticks into the sink and a frame per major tick; with a
// message nothing is drawn and the frames stay empty.
AxisTicks BuildAxisTicks(const AxisTickSettings& axis, const std::vector<double>& values, AxisLineSink& sink);

// Per label: its anchor, the scale s, and the centring offset.
struct LabelFrame {
    P3 anchor{};
    double scale = 1;
    P3 offset{};
};
// The advance of each text (in glyph units) and the largest black-box
// height of the font; a font without height scales as if it were 1 high.
std::vector<LabelFrame> ComputeLabelFrames(const std::vector<TickFrame>& ticks, const std::vector<double>& advances,
                                           double largest_height, double label_size, double label_offset,
                                           bool at_second_ticks);

}  // namespace trevik
