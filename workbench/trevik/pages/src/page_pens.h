#pragma once
// Pens, brushes and colours of page drawing: the pen styles and hatch
// codes the records store, widths in page units (0: one device pixel),
// colours as 0x00BBGGRR.

#include <QBrush>
#include <QColor>
#include <QPen>

#include <cstdint>

namespace trevik {

QColor ToColor(std::uint32_t colour);
std::uint32_t FromColor(const QColor& colour);
// A pen of a stored style and a width in page units.
QPen PagePen(int style, int width, std::uint32_t colour);
// The same on a device of `scale` pixels per unit: a width of one pixel or
// less draws one pixel wide, as a thin pen does on any device.
QPen PagePen(int style, int width, std::uint32_t colour, double scale);
// A pen so many device pixels wide whatever the scale.
QPen DevicePen(double pixels, std::uint32_t colour, Qt::PenStyle style = Qt::SolidLine);
// A solid brush, a hatch of that colour, or none; `scale` (device pixels
// per page unit) keeps hatches about eight pixels apart on any device.
QBrush PageBrush(bool filled, int hatch, std::uint32_t colour, double scale);

}  // namespace trevik
