#pragma once
// The rectangle tracker around the selected objects of a scene: its
// rectangle in client coordinates, its style (solid for one object, dotted
// for several), its handles and how a drag of the rectangle or of a handle
// changes it.

#include "platform/geometry.h"

namespace trevik {

using platform::CPoint;
using platform::CRect;

class CGlyphTracker {
public:
    // What a point of the view hits: nothing, one of the eight handles
    // (clockwise from the top-left corner) or the inside.
    enum Hit { none = -1, top_left = 0, top, top_right, right, bottom_right, bottom, bottom_left, left, inside = 8 };

    CGlyphTracker(CRect rect, int kind, bool dotted) : rect_(rect), kind_(kind), dotted_(dotted) {}

    CRect rect() const noexcept { return rect_; }
    void set_rect(CRect rect) noexcept { rect_ = rect; }
    int kind() const noexcept { return kind_; }
    void set_kind(int kind) noexcept { kind_ = kind; }
    bool dotted() const noexcept { return dotted_; }
    void set_dotted(bool dotted) noexcept { dotted_ = dotted; }
    int handle_size() const noexcept { return handle_size_; }
    void set_handle_size(int size) noexcept { handle_size_ = size; }

    // The handle square of a handle (inside the rectangle).
    CRect HandleRect(Hit handle) const;
    Hit HitTest(CPoint point) const;
    // The rectangle after dragging `hit` by (dx, dy) from `start`.
    static CRect Dragged(CRect start, Hit hit, int dx, int dy);

private:
    CRect rect_;
    int kind_;
    bool dotted_;
    int handle_size_ = 6;
};

}  // namespace trevik
