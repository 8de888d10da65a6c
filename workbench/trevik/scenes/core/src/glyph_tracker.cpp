/*
 * Computes the eight grab handles of a selection rectangle, finds which part a point hits, and
 * moves the matching edges during a drag. Dragging may carry one edge past its opposite; the
 * rectangle is put in order only when handles or hits are computed.
 */
#include "trevik/scenes/glyph_tracker.h"

#include "trevik/scenes/geometry.h"

namespace trevik {

CRect CGlyphTracker::HandleRect(Hit handle) const {
    const CRect r = NormalizedRect(rect_);
    const int s = handle_size_;
    // Handles lie inside the rectangle: a width of 100 from 0 with size 6 puts them at 0, 47 and
    // 94.
    const int mx = (r.left + r.right - s) / 2, my = (r.top + r.bottom - s) / 2;
    const int xs[3] = {r.left, mx, r.right - s}, ys[3] = {r.top, my, r.bottom - s};
    int col = 0, row = 0;
    switch (handle) {
        case top_left: break;
        case top: col = 1; break;
        case top_right: col = 2; break;
        case right: col = 2; row = 1; break;
        case bottom_right: col = 2; row = 2; break;
        case bottom: col = 1; row = 2; break;
        case bottom_left: row = 2; break;
        case left: row = 1; break;
        default: return {};
    }
    return {xs[col], ys[row], xs[col] + s, ys[row] + s};
}

CGlyphTracker::Hit CGlyphTracker::HitTest(CPoint p) const {
    // Handles are tested before the interior because they overlap it. The loop relies on the eight
    // handle values being consecutive from top_left to left.
    for (int h = top_left; h <= left; ++h) {
        const CRect r = HandleRect(static_cast<Hit>(h));
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<Hit>(h);
    }
    const CRect r = NormalizedRect(rect_);
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return inside;
    return none;
}

CRect CGlyphTracker::Dragged(CRect r, Hit hit, int dx, int dy) {
    switch (hit) {
        case inside: return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        case top_left: r.left += dx; r.top += dy; break;
        case top: r.top += dy; break;
        case top_right: r.right += dx; r.top += dy; break;
        case right: r.right += dx; break;
        case bottom_right: r.right += dx; r.bottom += dy; break;
        case bottom: r.bottom += dy; break;
        case bottom_left: r.left += dx; r.bottom += dy; break;
        case left: r.left += dx; break;
        default: break;
    }
    return r;
}

}  // namespace trevik
