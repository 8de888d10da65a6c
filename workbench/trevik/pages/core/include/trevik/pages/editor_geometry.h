#pragma once
// The arithmetic of the page editor's mouse work: the end of a drag with
// Shift (squares, circles and lines in 15-degree steps), a region's
// rectangle after its tracker moved or changed size, the alignment of a
// group to its dominant region and centring on the page.

#include "platform/geometry.h"

namespace trevik {

using platform::CPoint;
using platform::CRect;

// The bounding box of a square from `anchor` towards `cursor`: its side is
// the smaller displacement, taken with that displacement's sign on both
// axes.
CPoint SquareDragEnd(CPoint anchor, CPoint cursor);
// A line end at the drag's length, its angle rounded to 15 degrees.
CPoint SnappedLineEnd(CPoint anchor, CPoint cursor);

CRect Normalised(const CRect& rect);
bool IsRectEmpty(const CRect& rect);  // width or height not above 0
// left and top inside, right and bottom outside.
bool PtInRect(const CRect& rect, CPoint point);
CRect UnionRect(const CRect& a, const CRect& b);
CRect Inflated(const CRect& rect, int dx, int dy);

// A region's rectangle after the tracker changed from `from` to `to`; text
// (kind 11) and polar graphs (kind 2) keep their proportions.
CRect ScaleRegionRect(int kind, const CRect& from, const CRect& region, const CRect& to);

// The same-size commands: a member's rectangle fitted to the dominant
// region's width, height or both (what: 1 width, 2 height, 3 both).
CRect SameSize(int kind, const CRect& member, const CRect& dominant, int what);
// Centred on a logical page of `extent` along x (horizontal) or y.
CRect CentredOnPage(const CRect& rect, int extent, bool horizontal);

}  // namespace trevik
