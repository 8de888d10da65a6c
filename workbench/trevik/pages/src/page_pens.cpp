/*
 * Turns the style codes, widths and colours of page records into Qt pens and brushes, with unknown
 * codes drawn solid. Thin lines become cosmetic pens and hatches are scaled against the painter,
 * so both look alike on screen and paper.
 */
#include "page_pens.h"

#include "trevik/pages/region_kinds.h"

namespace trevik {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is dropped.
QColor ToColor(std::uint32_t c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

std::uint32_t FromColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

QPen PagePen(int style, int width, std::uint32_t colour) {
    Qt::PenStyle qt = Qt::SolidLine;
    switch (style) {
        case kPenDash: qt = Qt::DashLine; break;
        case kPenDot: qt = Qt::DotLine; break;
        case kPenDashDot: qt = Qt::DashDotLine; break;
        case kPenDashDotDot: qt = Qt::DashDotDotLine; break;
        case kPenNull: qt = Qt::NoPen; break;
        default: break;
    }
    QPen pen(ToColor(colour), width > 0 ? width : 0, qt, Qt::RoundCap, Qt::RoundJoin);
    // A width of 0 is one device pixel on any device.
    pen.setCosmetic(width <= 0);
    return pen;
}

QPen PagePen(int style, int width, std::uint32_t colour, double scale) {
    // At 0.05 pixels per unit a width of 10 comes to 0.5 pixels and is passed as 0; at 0.5 it
    // comes to 5 and stays 10 units.
    return PagePen(style, width * scale <= 1.0 ? 0 : width, colour);
}

QPen DevicePen(double pixels, std::uint32_t colour, Qt::PenStyle style) {
    QPen pen(ToColor(colour), pixels, style, Qt::SquareCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

QBrush PageBrush(bool filled, int hatch, std::uint32_t colour, double scale) {
    if (!filled) return Qt::NoBrush;
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (hatch) {
        case kSolidFill: style = Qt::SolidPattern; break;
        case kHatchHorizontal: style = Qt::HorPattern; break;
        case kHatchVertical: style = Qt::VerPattern; break;
        case kHatchFDiagonal: style = Qt::FDiagPattern; break;
        case kHatchBDiagonal: style = Qt::BDiagPattern; break;
        case kHatchCross: style = Qt::CrossPattern; break;
        case kHatchDiagCross: style = Qt::DiagCrossPattern; break;
        default: style = Qt::SolidPattern; break;
    }
    QBrush brush(ToColor(colour), style);
    // Cancels the painter's scale: at 0.1 the pattern is enlarged ten times and drawn back at its
    // own size. A scale of 0 or less leaves it as it is, which avoids the division.
    if (style != Qt::SolidPattern && scale > 0) brush.setTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
    return brush;
}

}  // namespace trevik
