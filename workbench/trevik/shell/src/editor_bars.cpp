/*
 * Toolbar pictures are painted in code on a transparent 20 by 20 pixmap, so no image files are
 * read. EditorButtonIcon picks one of two painters by the range of the command id, and each
 * painter picks its drawing by a switch on that id. Coordinates are pixels of that square with y
 * growing downwards, so a change of pixmap size needs new numbers throughout. An id without a case
 * draws nothing and yields a blank icon.
 */
#include "editor_bars.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace trevik {

namespace {

// The dominant object of an alignment, and the objects moved to it.
void AlignmentPicture(QPainter& p, int id) {
    const QColor dominant(200, 40, 40), member(40, 80, 200);
    // Sets both pen and brush on the shared painter, so the guide lines drawn after a box take the
    // darker outline colour of the last box.
    const auto box = [&p](QRectF r, const QColor& c) {
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawRect(r);
    };
    switch (id) {
        // Both boxes begin at x = 3 while their widths differ (8 and 13), and the guide stands
        // just outside at x = 2. The right-hand case mirrors this: 9 + 8 and 4 + 13 both end at
        // 17, with the guide at 18.
        case 38115: box({3, 3, 8, 5}, dominant); box({3, 11, 13, 5}, member); p.drawLine(2, 1, 2, 19); break;
        case 38117: box({9, 3, 8, 5}, dominant); box({4, 11, 13, 5}, member); p.drawLine(18, 1, 18, 19); break;
        case 38119: box({3, 3, 5, 8}, dominant); box({11, 3, 5, 13}, member); p.drawLine(1, 2, 19, 2); break;
        case 38120: box({3, 9, 5, 8}, dominant); box({11, 4, 5, 13}, member); p.drawLine(1, 18, 19, 18); break;
        case 38121: box({4, 3, 12, 5}, dominant); box({4, 11, 12, 5}, member); break;
        case 38122: box({3, 4, 5, 12}, dominant); box({11, 4, 5, 12}, member); break;
        case 38123: box({2, 5, 7, 10}, dominant); box({11, 5, 7, 10}, member); break;
        // The dashed pen must be set after the box, which replaces the pen. The box spans 6 to 14,
        // so the axis at 10 cuts it in half.
        case 38124: box({6, 6, 8, 8}, member); p.setPen(QPen(Qt::black, 1, Qt::DashLine)); p.drawLine(10, 1, 10, 19); break;
        case 38125: box({6, 6, 8, 8}, member); p.setPen(QPen(Qt::black, 1, Qt::DashLine)); p.drawLine(1, 10, 19, 10); break;
        default: break;
    }
}

void ToolPicture(QPainter& p, int id) {
    const QPen ink(QColor(30, 30, 30), 1.4);
    p.setPen(ink);
    // Shapes stay hollow unless their case sets a brush; without this the open curve and the strip
    // could be filled.
    p.setBrush(Qt::NoBrush);
    switch (id) {
        case 38007: {  // arrow
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({{5, 2}, {5, 16}, {8.5, 12.5}, {11, 18}, {13, 17}, {10.5, 11.5}, {15, 11.5}}));
            break;
        }
        case 38008: {  // cartesian graph
            p.drawLine(3, 17, 18, 17);
            p.drawLine(3, 17, 3, 2);
            QPainterPath curve({4, 15});
            curve.cubicTo(8, 2, 12, 18, 17, 4);
            p.setPen(QPen(QColor(200, 40, 40), 1.4));
            p.drawPath(curve);
            break;
        }
        case 38075:  // polar graph
            p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
            p.drawEllipse(QPointF(10, 10), 4, 4);
            p.drawLine(10, 10, 17, 6);
            break;
        case 38163:  // cylinder graph
            p.drawEllipse(QRectF(3, 2, 14, 5));
            p.drawLine(3, 4, 3, 16);
            p.drawLine(17, 4, 17, 16);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at 180 and running 180 degrees gives the lower half, the visible front edge
            // of the base.
            p.drawArc(QRectF(3, 13, 14, 5), 180 * 16, 180 * 16);
            break;
        case 38009: {  // text
            QFont font = p.font();
            font.setBold(true);
            font.setPixelSize(16);
            p.setFont(font);
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("A"));
            break;
        }
        case 37360: p.drawLine(3, 17, 17, 3); break;
        case 37362: p.drawRect(QRectF(3, 5, 14, 10)); break;
        case 37363: p.drawEllipse(QRectF(2, 5, 16, 10)); break;
        case 38010: p.drawPolyline(QPolygonF({{2, 16}, {6, 5}, {10, 14}, {14, 4}, {18, 12}})); break;
        case 38011:  // polygon
            p.setBrush(QColor(90, 160, 90));
            p.drawPolygon(QPolygonF({{10, 2}, {18, 8}, {15, 18}, {5, 18}, {2, 8}}));
            break;
        case 38012: {  // quadric: a lit sphere
            QRadialGradient shade(QPointF(7, 7), 10);
            shade.setColorAt(0, Qt::white);
            shade.setColorAt(1, QColor(40, 80, 200));
            p.setBrush(shade);
            p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
            break;
        }
        case 38013:  // a scene of objects: a box
            p.setBrush(QColor(220, 200, 120));
            p.drawPolygon(QPolygonF({{3, 7}, {13, 7}, {13, 17}, {3, 17}}));
            p.drawPolygon(QPolygonF({{3, 7}, {7, 3}, {17, 3}, {13, 7}}));
            p.drawPolygon(QPolygonF({{13, 7}, {17, 3}, {17, 13}, {13, 17}}));
            break;
        case 38014: {  // light
            p.setBrush(QColor(250, 220, 60));
            p.drawEllipse(QPointF(10, 10), 4, 4);
            for (int k = 0; k < 8; ++k) {
                // Rays are 45 degrees apart and run from radius 6 to 9, leaving a gap around the
                // disc of radius 4.
                const double a = k * std::numbers::pi / 4;
                p.drawLine(QPointF(10 + 6 * std::cos(a), 10 + 6 * std::sin(a)), QPointF(10 + 9 * std::cos(a), 10 + 9 * std::sin(a)));
            }
            break;
        }
        case 38151:  // wall: bricks
            p.setBrush(QColor(190, 90, 60));
            for (int row = 0; row < 3; ++row)
                for (int b = -1; b < 3; ++b) {
                    // Odd rows shift by half a brick, and both ends are cut to the span 2 to 18.
                    // In row 1 the first brick starts at -1, is moved to 2 and keeps width 6; the
                    // next one, at 5, paints over its right part, so half a brick shows. The last,
                    // at 17, is cut to width 1.
                    const double x = 2 + b * 6 + (row % 2) * 3;
                    p.drawRect(QRectF(std::max(2.0, x), 3 + row * 5, std::min(6.0, 18 - std::max(2.0, x)), 5));
                }
            break;
        default: break;
    }
}

}  // namespace

QIcon EditorButtonIcon(int id) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (id >= 38115 && id <= 38125) AlignmentPicture(p, id);
    else ToolPicture(p, id);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace trevik
