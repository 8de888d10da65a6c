/*
 * Stores and loads frame and line styles, and works out the points needed to draw a line and its
 * arrowheads. The archive carries no field names, so each Load must read in exactly the order and
 * types of its Store. A line is kept as a rectangle plus a direction from 0 to 3: DragDiagonal
 * derives the direction from a drag, and LineEndPoints turns both back into a start and an end.
 */
#include "trevik/pages/shape_records.h"

#include <cmath>

#include "fenwic/numeric.h"
#include "platform/archive.h"
#include "trevik/pages/record_checks.h"

namespace trevik {

using fenwic::NINT;

// Kinds 3 to 10 are not accepted.
bool IsRegionKind(int kind) { return kind == 1 || kind == 2 || (kind >= 11 && kind <= kLastRegionKind); }

void FrameStyle::Store(platform::Archive& archive) const {
    archive << border_style << border_width << border_color << filled << hatch << fill_color;
}

// Takes the values as they come; unlike LineStyle::Load it has no range check.
void FrameStyle::Load(platform::Archive& archive) {
    border_style = archive.read_int32();
    border_width = archive.read_double();
    border_color = archive.read_uint32();
    filled = archive.read_int32();
    hatch = archive.read_int32();
    fill_color = archive.read_uint32();
}

void LineStyle::Store(platform::Archive& archive) const {
    archive << direction << line_style << line_width << line_color << arrow_length << arrow_at_start << arrow_at_end;
}

void LineStyle::Load(platform::Archive& archive, const std::string& what) {
    // A direction outside the four diagonals would draw the line at the
    // page's corner: such a record is damaged.
    direction = ReadInRange(archive, what, "line direction", 0, 3);
    line_style = archive.read_int32();
    line_width = archive.read_double();
    line_color = archive.read_uint32();
    arrow_length = archive.read_double();
    arrow_at_start = archive.read_int32();
    arrow_at_end = archive.read_int32();
}

// The numbering must match DragDiagonal: a drag up and to the right gives 2, which starts here at
// the bottom left and ends at the top right. Other directions give default points.
LineEnds LineEndPoints(const platform::CRect& r, int direction) {
    switch (direction) {
        case 0: return {{r.left, r.top}, {r.right, r.bottom}};
        case 1: return {{r.right, r.top}, {r.left, r.bottom}};
        case 2: return {{r.left, r.bottom}, {r.right, r.top}};
        case 3: return {{r.right, r.bottom}, {r.left, r.top}};
        default: return {};
    }
}

int DragDiagonal(platform::CPoint anchor, platform::CPoint end) {
    // A drag straight down or straight right counts as both right and below, so it gets direction
    // 0.
    const bool right = end.x >= anchor.x;
    const bool below = end.y >= anchor.y;
    if (right && below) return 0;
    if (!right && below) return 1;
    if (right) return 2;
    return 3;
}

// The tip lies on the chosen end and the base centre lies length back along the line. The other
// two corners sit a third of the length to either side: 168 gives 56 each way, a base 112 wide.
Triangle ArrowHead(platform::CPoint start, platform::CPoint end, double length, bool at_start) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // For coinciding points the difference stays zero and is not divided, so the three corners
    // fall on the point.
    double ux = dx, uy = dy;
    if (len > 1e-5) {
        ux = dx / len;
        uy = dy / len;
    }
    const double sx = length * ux, sy = length * uy;
    Triangle t;
    if (at_start) {
        const platform::CPoint b{start.x + NINT(sx), start.y + NINT(sy)};
        t.p[0] = start;
        t.p[1] = {b.x - NINT(-sy / 3), b.y - NINT(sx / 3)};
        t.p[2] = {b.x - NINT(sy / 3), b.y - NINT(-sx / 3)};
    } else {
        const platform::CPoint b{end.x - NINT(sx), end.y - NINT(sy)};
        t.p[0] = end;
        t.p[1] = {b.x + NINT(-sy / 3), b.y + NINT(sx / 3)};
        t.p[2] = {b.x + NINT(sy / 3), b.y + NINT(-sx / 3)};
    }
    return t;
}

}  // namespace trevik
