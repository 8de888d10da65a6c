#pragma once
// Page units of a plot page: 10000 units across the shorter side of the
// sheet, origin at its top-left corner, y downwards.  Lengths typed in
// points become millimetres (0.352777777 mm per point) and millimetres
// become page units against the paper's shorter side.  Also the layout of
// the sheet in its window for a paper size and a zoom.

#include "platform/geometry.h"

namespace trevik {

using platform::CPoint;
using platform::CRect;

inline constexpr double kMmPerPoint = 0.352777777;
inline constexpr int kPageUnits = 10000;
// The paper taken for layout and scaling while none is known (0 x 0).
inline constexpr int kFallbackPaper = 100;

// Page units of a length in millimetres on paper of w x h mm: NINT(10000 /
// min(w, h) x mm).  A paper without a size (or a damaged one) counts as
// 100 x 100 mm, as the sheet's layout takes it.
int ScaleToPage(double mm, int paper_width, int paper_height);
// The same for a length in points.
int PointsToPage(double points, int paper_width, int paper_height);

// The logical size of a page rectangle w x h pixels in square mode: 10000
// along the shorter side.  An empty rectangle (a minimised window) gives
// 10000 x 10000.
struct LogicalSize {
    int width = kPageUnits;
    int height = kPageUnits;
};
LogicalSize LogicalPageSize(int width, int height);

// Device pixels per page unit of a page rectangle: min(w, h) / 10000, at
// least one pixel across the page so that the mapping can be inverted.
double PixelsPerUnit(const CRect& page);

// Where the sheet stands in a client area of cw x ch pixels for paper of
// pw x ph mm at zoom (zx, zy): the sheet fills 90 % of the tighter
// direction at zoom 1, centred, at least 10 pixels large and 10 pixels off
// the corner; above zoom 1.0001 the scroll range reaches 10 % beyond it.
struct SheetLayout {
    CRect page;
    int scroll_width = 0;
    int scroll_height = 0;
};
SheetLayout LayoutSheet(int client_width, int client_height, int paper_width, int paper_height, double zoom_x,
                        double zoom_y);

// The sheet's shadow: the page rectangle moved right by 4.5 % and down by
// 3 % of its width, each at least 5 pixels.
CRect SheetShadow(const CRect& page);

}  // namespace trevik
