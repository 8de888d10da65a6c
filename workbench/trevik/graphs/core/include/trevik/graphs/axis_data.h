#pragma once
// The settings of one axis of a graph layer, as the axis property pages
// edit them and the axis record stores them: the shared part of every kind
// (line, scale, ticks, grid, labels) and the part of each kind (the end
// points of a cartesian axis, the centre and radius of a polar axis, the
// angle of a radial axis).  The lists computed for drawing are kept apart
// (AxisTicks).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace platform {
class Archive;
}

namespace trevik {

using platform::CPoint;
using platform::CRect;

enum AxisRole : int { kRoleArgumentAxis = 1, kRoleFunctionAxis = 2, kRoleAuxiliaryAxis = 3 };
enum AxisKind : int { kCartesianAxis = 1, kPolarAxis = 2, kRadialAxis = 3 };

// Cartesian orientations; polar 1 centre .. 6 custom; radial 1 right, 2
// top, 3 left, 4 bottom, 5 custom.
enum CartesianOrientation : int { kLeft = 1, kBottom = 2, kRight = 3, kTop = 4, kHorizontal = 5, kVertical = 6, kCustom = 7 };
bool IsVerticalOrientation(int orientation);    // 1, 3, 6
bool IsHorizontalOrientation(int orientation);  // 2, 4, 5

struct DPoint {
    double x = 0.0, y = 0.0;
    bool operator==(const DPoint&) const = default;
};

// The label font as the record keeps it (the fields of a Windows LOGFONT).
struct LabelFont {
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0, out_precision = 0, clip_precision = 0,
                 quality = 0, pitch_and_family = 0;
    std::array<char, 32> face{};

    std::string face_name() const;
    void set_face_name(const std::string& name);
    bool operator==(const LabelFont&) const = default;
};

struct AxisData {
    AxisData() = default;
    // The defaults of a new axis of that role and kind.
    AxisData(int role, int kind);

    std::int32_t role = kRoleArgumentAxis;
    std::int32_t kind = kCartesianAxis;
    std::int32_t orientation = kBottom;
    CRect extent;  // page units covered at the last drawing
    std::string name;
    std::int32_t pos_units = 0;  // 0 % of graph (radial: degrees), 1 current scale
    std::int32_t line_style = 0;
    double line_width = 1.0;  // points
    std::uint32_t line_color = 0;
    double period = 0.0;       // polar: the value of one turn
    double start_angle = 0.0;  // polar: degrees where 0 sits
    double from = 0.0, to = 10.0;
    double major_length = 10.0;  // points
    std::int32_t minor_percent = 50;
    std::int32_t major_count = 10;  // intervals
    std::int32_t minor_count = 2;   // subdivisions of an interval
    std::int32_t major_out = 1, major_in = 0, minor_out = 1, minor_in = 0;
    double step = 1.0, first_tick = 0.0, last_tick = 10.0;
    std::int32_t scale_type = 0;
    std::int32_t reserved = 0;  // written back as read
    std::int32_t major_grid = 0, minor_grid = 0;
    double major_grid_width = 0.5, minor_grid_width = 0.5;
    std::int32_t major_grid_style = 0, minor_grid_style = 0;
    std::uint32_t major_grid_color = 0x404040, minor_grid_color = 0xC0C0C0;
    double label_size = 20.0;    // points
    double label_offset = 5.0;   // points
    double label_angle = 0.0;    // degrees
    std::int32_t labels_out = 1, labels_in = 0, label_angle_relative = 0;
    std::uint32_t label_color = 0;
    LabelFont label_font;
    std::string font_name;
    std::int32_t label_extent = 0;

    // Cartesian: start and end in % of the graph or in current-scale units,
    // and the line in page units from the last computation.
    DPoint start, end;
    // Polar: centre in % of the graph, radius, 0 clockwise / 1
    // counter-clockwise, and the circle of the last computation.
    DPoint center{50.0, 50.0};
    double radius = 50.0;
    std::int32_t direction = 0;
    std::int32_t radius_units = 0;  // page units
    CPoint center_units;
    // Radial: the ray's angle (degrees, or a value of the angle axis).
    double angle = 0.0;
    // Cartesian and radial: the line in page units.
    CPoint p0, p1;

    // The axis record (shared fields, then the kind's part).  Load checks
    // the codes that choose the kind's part and throws
    // platform::ArchiveError naming `what`.
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive, const std::string& what);
    bool operator==(const AxisData&) const = default;
};

// What places values on an axis (its range, ticks and line), copied from
// one axis to its partner in an overlaid layer; the looks stay the
// partner's own.
void ShareScale(const AxisData& from, AxisData& to);
// Whether two axes place every value at the same point of the graph.
bool SameScale(const AxisData& a, const AxisData& b);

// The least size of an axis record: a reader checks counts against it.
inline constexpr std::uint64_t kAxisRecordLeast = 300;

// What an axis computes for drawing: tick values and marks, grid lines
// and label texts.  Cartesian and radial minor lists are offsets from a
// major tick; polar minor lists are page points.
struct AxisTicks {
    std::vector<double> values;
    std::vector<CPoint> major_end1, major_base, major_end2;
    std::vector<CPoint> minor_end1, minor_base, minor_end2;
    std::vector<CPoint> grid_start, grid_end;
    std::vector<CPoint> minor_grid_start, minor_grid_end;
    std::vector<std::string> labels;

    bool has_mark(std::size_t i) const { return major_end1[i] != major_end2[i]; }
};

// Counts the drawing works with: a count typed or stored out of reason
// (negative, or beyond what a page can show) is held to 0..10000 major
// intervals and 0..1000 subdivisions.
int EffectiveMajorCount(int count);
int EffectiveMinorCount(int count);

}  // namespace trevik
