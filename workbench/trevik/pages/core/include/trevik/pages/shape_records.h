#pragma once
// The settings of the shape regions and their records in the page record:
// rectangles and ellipses (28 bytes), lines with arrowheads (36 bytes).
// Bezier and bitmap regions store nothing of their own.

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "trevik/pages/region_kinds.h"

namespace platform {
class Archive;
}

namespace trevik {

struct FrameStyle {
    std::int32_t border_style = kPenSolid;  // 5: no border
    double border_width = 0.5;               // points
    std::uint32_t border_color = 0;
    std::int32_t filled = 1;                 // 1: filled
    std::int32_t hatch = kSolidFill;
    std::uint32_t fill_color = kWhite;

    void Store(platform::Archive& archive) const;
    // Any stored codes are kept; they only choose how the frame is drawn.
    void Load(platform::Archive& archive);
    bool operator==(const FrameStyle&) const = default;
};

struct LineStyle {
    std::int32_t direction = 0;  // which diagonal, and which end starts
    std::int32_t line_style = kPenSolid;
    double line_width = 0.5;     // points
    std::uint32_t line_color = 0;
    double arrow_length = 10.0;  // points
    std::int32_t arrow_at_start = 0;
    std::int32_t arrow_at_end = 0;

    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive, const std::string& what);
    bool operator==(const LineStyle&) const = default;
};

// The start and end of a line region along its rectangle.
struct LineEnds {
    platform::CPoint start, end;
};
LineEnds LineEndPoints(const platform::CRect& rect, int direction);
// The diagonal code of a line dragged from `anchor` to `end` (page or
// client coordinates, y down).
int DragDiagonal(platform::CPoint anchor, platform::CPoint end);

// The arrowhead triangle at the start or the end of a line: tip, then the
// two base corners.  `length` in page units.
struct Triangle {
    platform::CPoint p[3];
};
Triangle ArrowHead(platform::CPoint start, platform::CPoint end, double length, bool at_start);

}  // namespace trevik
