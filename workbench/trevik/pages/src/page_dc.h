#pragma once
// The device a page draws on, lent from the page view to the page editor
// and through it to every region, layer, axis and curve: a QPainter on the
// window, a printer, a PDF or SVG file or an image, and the mapping of page
// units onto it.  Preparing the device sets the painter's transform so
// that everything is drawn in integer page units; a point (x, y) lands on
// device pixel (ox + x m / 10000, oy + y m / 10000), m the shorter side of
// the page rectangle.

#include <QPainter>
#include <QPointF>
#include <QRect>

#include <vector>

#include "platform/geometry.h"

namespace trevik {

using platform::CPoint;
using platform::CRect;

// Page units to device pixels and back, for a page rectangle at a scroll
// position.
struct PageMapping {
    double ox = 0.0, oy = 0.0;   // device pixel of the page's origin
    double scale = 1.0;          // device pixels per page unit
    static PageMapping For(const CRect& page, QPoint scroll);

    QPointF ToDevice(double x, double y) const { return {ox + x * scale, oy + y * scale}; }
    QPoint ToDevicePoint(CPoint p) const;
    CPoint ToPage(QPointF device) const;
    QRect ToDevice(const CRect& page_rect) const;
    CRect ToPage(const QRect& device) const;
    // Page units of a length in device pixels (the width of a size).
    int Units(double pixels) const;
    QTransform Transform() const { return QTransform(scale, 0, 0, scale, ox, oy); }
};

class PageDC {
public:
    // `scroll`: the device position of the view's origin (the negative
    // scroll offset); printing devices pass (0, 0).
    PageDC(QPainter& painter, QPoint scroll, bool printing) : painter_(painter), scroll_(scroll), printing_(printing) {}

    QPainter& painter() const { return painter_; }
    bool printing() const { return printing_; }
    QPoint scroll() const { return scroll_; }
    // The mapping prepared last (identity before).
    const PageMapping& mapping() const { return stack_.empty() ? identity_ : stack_.back(); }
    // The device rectangle that is visible (window) or printed.
    QRect visible;

    // Switches to page units for the page rectangle; Restore undoes the
    // last Prepare.  Preparations nest.
    void Prepare(const CRect& page);
    void Restore();

private:
    QPainter& painter_;
    QPoint scroll_;
    bool printing_;
    PageMapping identity_;
    std::vector<PageMapping> stack_;
};

}  // namespace trevik
