/*
 * Computes where drags end and how rectangles move, resize and line up on a page. The functions
 * keep no state and return new values, so they can be called in any order. ScaleRegionRect and
 * SameSize branch on the region kind: kinds that keep their proportions get one factor for both
 * sides, other kinds take width and height separately. Fractional results go through NINT to whole
 * coordinates.
 */
#include "trevik/pages/editor_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fenwic/numeric.h"

namespace trevik {

using fenwic::NINT;

namespace {

bool keeps_proportions(int kind) { return kind == 11 || kind == 2; }

// The top-left corner stays fixed; just the right and bottom edges move with the factor.
CRect scaled_from_corner(const CRect& r, double s) {
    return CRect{r.left, r.top, r.left + NINT(r.Width() * s), r.top + NINT(r.Height() * s)};
}

}  // namespace

// The shorter of the two distances is applied to both axes with its sign, so the other axis loses
// its direction: from (100,100) to (40,130) dx is -60 and dy 30, and the end is (130,130). On a
// tie dy is taken.
CPoint SquareDragEnd(CPoint anchor, CPoint cursor) {
    const int dx = cursor.x - anchor.x, dy = cursor.y - anchor.y;
    const int d = std::abs(dx) < std::abs(dy) ? dx : dy;
    return {anchor.x + d, anchor.y + d};
}

CPoint SnappedLineEnd(CPoint anchor, CPoint cursor) {
    const double dx = cursor.x - anchor.x, dy = cursor.y - anchor.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A drag of no length has no angle, and the divisions below would divide by zero.
    if (length <= 1e-5) return cursor;
    constexpr double kDegrees = 180.0 / 3.141592653589793;
    // Rounding can push the quotient just past 1, where acos gives NaN; the clamp prevents that.
    double a = std::acos(std::clamp(dx / length, -1.0, 1.0)) * kDegrees;
    // acos covers just 0 to 180 degrees, so a negative dy is mirrored into the upper half turn.
    if (dy / length < 0) a = 360.0 - a;
    // Rounds to the nearest 15 degrees and returns to radians: 53 / 15 is 3.53, rounded to 4,
    // which gives 60 degrees.
    a = NINT(a / 15.0) * 15.0 / kDegrees;
    return {anchor.x + NINT(length * std::cos(a)), anchor.y + NINT(length * std::sin(a))};
}

CRect Normalised(const CRect& r) {
    return CRect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// An inverted rectangle counts as empty too, so normalise first if its area matters.
bool IsRectEmpty(const CRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// The right and bottom edges are outside, so rectangles that share an edge never both contain a
// point on it.
bool PtInRect(const CRect& r, CPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Empty rectangles are not skipped: one at the origin stretches the result to the origin.
CRect UnionRect(const CRect& a, const CRect& b) {
    return CRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

CRect Inflated(const CRect& r, int dx, int dy) { return CRect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }

CRect ScaleRegionRect(int kind, const CRect& from, const CRect& region, const CRect& to) {
    const CPoint a = fenwic::MovePointAccordingToTracker({region.left, region.top}, from, to);
    const CPoint b = fenwic::MovePointAccordingToTracker({region.right, region.bottom}, from, to);
    // A tracker dragged past its opposite side swaps the corners; this puts them back in order.
    CRect mapped = Normalised(CRect{a.x, a.y, b.x, b.y});
    if (!keeps_proportions(kind) || region.Width() == 0 || region.Height() == 0) return mapped;
    // The smaller factor keeps the result inside the mapped rectangle. A 100 x 50 region mapped to
    // 200 x 50 has factors 2 and 1, so it stays 100 x 50.
    const double s = std::min(static_cast<double>(mapped.Width()) / std::abs(region.Width()),
                              static_cast<double>(mapped.Height()) / std::abs(region.Height()));
    return CRect{mapped.left, mapped.top, mapped.left + NINT(std::abs(region.Width()) * s),
                 mapped.top + NINT(std::abs(region.Height()) * s)};
}

// Gives m the width (what 1), the height (2) or both (3) of d, with its top-left corner kept. For
// proportional kinds 3 means the largest size that fits in d: 50 x 20 against 100 x 100 has
// factors 2 and 5 and becomes 100 x 40.
CRect SameSize(int kind, const CRect& m, const CRect& d, int what) {
    const int w = m.Width(), h = m.Height();
    if (keeps_proportions(kind)) {
        // A member without width or height has no proportions to keep.
        if (w == 0 || h == 0) return m;
        double s = 1.0;
        if (what == 1) s = static_cast<double>(d.Width()) / w;
        else if (what == 2) s = static_cast<double>(d.Height()) / h;
        else s = std::min(static_cast<double>(d.Width()) / w, static_cast<double>(d.Height()) / h);
        return scaled_from_corner(m, s);
    }
    CRect r = m;
    if (what == 1 || what == 3) r.right = r.left + d.Width();
    if (what == 2 || what == 3) r.bottom = r.top + d.Height();
    return r;
}

CRect CentredOnPage(const CRect& r, int extent, bool horizontal) {
    CRect c = r;
    if (horizontal) {
        // The far edge is derived from the near one, so odd sizes keep their exact width despite
        // the truncating halves.
        c.left = extent / 2 - r.Width() / 2;
        c.right = c.left + r.Width();
    } else {
        c.top = extent / 2 - r.Height() / 2;
        c.bottom = c.top + r.Height();
    }
    return c;
}

}  // namespace trevik
