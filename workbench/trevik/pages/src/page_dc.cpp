/*
 * Converts between page units and device pixels with one scale for both axes, rounding to the
 * nearest integer, and keeps the prepared mappings on a stack in step with the painter's saved
 * states.
 */
#include "page_dc.h"

#include <cmath>

#include "fenwic/numeric.h"
#include "trevik/pages/page_units.h"

namespace trevik {

PageMapping PageMapping::For(const CRect& page, QPoint scroll) {
    PageMapping m;
    m.ox = scroll.x() + page.left;
    m.oy = scroll.y() + page.top;
    m.scale = PixelsPerUnit(page);
    return m;
}

QPoint PageMapping::ToDevicePoint(CPoint p) const {
    const QPointF d = ToDevice(p.x, p.y);
    return {fenwic::NINT(d.x()), fenwic::NINT(d.y())};
}

CPoint PageMapping::ToPage(QPointF device) const {
    return {fenwic::NINT((device.x() - ox) / scale), fenwic::NINT((device.y() - oy) / scale)};
}

// Both corners are mapped instead of a corner and a size, so rectangles sharing a page edge share
// the pixel edge too.
QRect PageMapping::ToDevice(const CRect& r) const {
    const QPoint a = ToDevicePoint({r.left, r.top}), b = ToDevicePoint({r.right, r.bottom});
    return QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y()).normalized();
}

// Uses left + width, since QRect::right() is one pixel less and a round trip would shrink the
// rectangle.
CRect PageMapping::ToPage(const QRect& d) const {
    const CPoint a = ToPage(QPointF(d.left(), d.top())), b = ToPage(QPointF(d.left() + d.width(), d.top() + d.height()));
    return CRect{a.x, a.y, b.x, b.y};
}

int PageMapping::Units(double pixels) const { return fenwic::NINT(pixels / scale); }

void PageDC::Prepare(const CRect& page) {
    painter_.save();
    stack_.push_back(PageMapping::For(page, scroll_));
    // On top of what the painter had: a test may look at part of a page.
    painter_.setWorldTransform(stack_.back().Transform(), true);
}

void PageDC::Restore() {
    if (stack_.empty()) return;
    stack_.pop_back();
    painter_.restore();
}

}  // namespace trevik
