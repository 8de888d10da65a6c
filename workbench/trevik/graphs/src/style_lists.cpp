/*
 * Fills combo boxes with named pictures and keeps each entry's code as its item data, so selection
 * works by code and not by row. Each Fill... method of the derived lists passes its entries and a
 * picture kind to Fill, which has Picture paint an icon per code. SelectCode and SelectedCode then
 * translate between codes and rows. A list has to be filled before a code can be selected, and
 * filling it again clears the selection.
 */
#include "style_lists.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "trevik/graphs/curve_geometry.h"

namespace trevik {

namespace {

// Pictures of the entries, drawn from their codes: kind 1 connections, 2
// symbols, 3 error bars, 4.. orientations of axis type kind - 3.
QIcon Picture(int kind, int code) {
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(70, 110, 200));
    switch (kind) {
        case 1: {
            const QPoint pts[5] = {{2, 16}, {8, 6}, {14, 12}, {20, 4}, {26, 10}};
            if (code == kStraightLines) p.drawPolyline(pts, 5);
            if (code == kSpline) {
                QPainterPath path(QPointF(2, 16));
                path.cubicTo(8, 0, 18, 20, 26, 6);
                // drawPath would fill the area under the open curve with the blue brush;
                // drawPolyline never fills, so the other line pictures can keep it.
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            if (code == kStep) {
                const QPoint steps[7] = {{2, 16}, {8, 16}, {8, 8}, {16, 8}, {16, 12}, {24, 12}, {24, 4}};
                p.drawPolyline(steps, 7);
            }
            if (code == kHistogram)
                for (int k = 0; k < 4; ++k) p.drawRect(2 + 6 * k, 18 - 3 * (k + 1), 6, 3 * (k + 1));
            break;
        }
        case 2: {
            const SymbolShapeGeometry s = SymbolAt(code, {14, 10}, 6);
            // The corners put the ellipse around (14, 10), the same centre that is passed to
            // SymbolAt.
            if (s.ellipse) p.drawEllipse(QRect(QPoint(8, 4), QPoint(20, 16)));
            std::vector<QPoint> outline;
            for (const auto& q : s.outline) outline.emplace_back(q.x, q.y);
            if (!s.ellipse && !outline.empty()) p.drawPolygon(outline.data(), static_cast<int>(outline.size()));
            for (const auto& stroke : s.strokes) p.drawLine(stroke[0].x, stroke[0].y, stroke[1].x, stroke[1].y);
            break;
        }
        case 3:
            if (code == 0) p.drawLine(2, 10, 26, 10);
            if (code == 1) {
                p.drawLine(8, 3, 8, 17);
                p.drawLine(5, 3, 11, 3);
                p.drawLine(5, 17, 11, 17);
                p.drawLine(20, 6, 20, 14);
            }
            if (code == 2) {
                p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
                p.drawRect(2, 6, 24, 8);
            }
            break;
        default: {
            // An axis picture: a frame and the axis line in its place.
            p.setPen(QPen(Qt::gray, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(4, 2, 20, 16);
            p.setPen(QPen(Qt::black, 2));
            // Undoes the 3 + type of FillOrientations, so kind 4 is type 1 and kind 5 is type 2.
            const int type = kind - 3;
            if (type == 1) {
                // Orientation codes start at 1, so element 0 is a placeholder here and in the two
                // tables below. The range checks keep the index inside the table; another code
                // gets the frame alone.
                const QLine lines[8] = {{}, {4, 2, 4, 18}, {4, 18, 24, 18}, {24, 2, 24, 18}, {4, 2, 24, 2}, {4, 10, 24, 10}, {14, 2, 14, 18}, {6, 16, 22, 4}};
                if (code >= 1 && code <= 7) p.drawLine(lines[code]);
            } else if (type == 2) {
                const QPoint centres[7] = {{}, {14, 10}, {4, 18}, {24, 18}, {4, 2}, {24, 2}, {10, 8}};
                if (code >= 1 && code <= 6) p.drawEllipse(centres[code], 5, 5);
            } else {
                const QLine rays[6] = {{}, {14, 10, 24, 10}, {14, 10, 14, 2}, {14, 10, 4, 10}, {14, 10, 14, 18}, {14, 10, 22, 3}};
                if (code >= 1 && code <= 5) p.drawLine(rays[code]);
            }
            break;
        }
    }
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

void CPictureList::Fill(const std::vector<Entry>& entries, int kind) {
    // Clearing and adding entries would otherwise emit index changes. The earlier blocking state
    // is restored at the end, so a caller that had already blocked signals keeps them blocked.
    const bool blocked = blockSignals(true);
    clear();
    setIconSize(QSize(28, 20));
    for (const Entry& e : entries) addItem(Picture(kind, e.code), QString::fromUtf8(e.text), e.code);
    // A combo box selects its first entry when it is filled from empty; this leaves none selected
    // until SelectCode is called.
    setCurrentIndex(-1);
    blockSignals(blocked);
}

bool CPictureList::SelectCode(int code) {
    const int index = findData(code);
    if (index < 0) return false;
    // Signals are not blocked here, so a change of row emits currentIndexChanged, though not
    // activated.
    setCurrentIndex(index);
    return true;
}

int CPictureList::SelectedCode() const { return currentIndex() >= 0 ? itemData(currentIndex()).toInt() : -1; }

void CLineConnection::FillConnections(int) {
    // The codes must agree with the connection constants that Picture compares, or an entry is
    // left without its drawing.
    Fill({{"Not connected", 0}, {"Straight lines", 1}, {"Spline", 2}, {"Step", 3}, {"Histogram", 4}}, 1);
}

void CSymbolShape::FillShapes(int) {
    Fill({{"Not drawn", 0}, {"Square", 1}, {"Circle", 2}, {"Up Triangle", 3}, {"Down Triangle", 4}, {"Rhomb", 5},
          {"Cross", 6}, {"Diag.cross", 7}, {"Star", 8}},
         2);
}

void CErrorBarList::FillErrorBars(int) { Fill({{"Not shown", 0}, {"Resolution", 1}, {"Line Width", 2}}, 3); }

void CAxisOrientation::FillOrientations(int type, bool drop_last) {
    type_ = type;
    std::vector<Entry> entries;
    // Rows do not follow the codes: Vertical, code 6, sits in row 4 before Horizontal, code 5, in
    // row 5. Callers must therefore use codes, not indexes.
    if (type == 1)
        entries = {{"Left", 1}, {"Bottom", 2}, {"Right", 3}, {"Top", 4}, {"Vertical", 6}, {"Horizontal", 5}, {"Custom", 7}};
    else if (type == 2)
        entries = {{"Center", 1}, {"Bottom Left", 2}, {"Bottom Right", 3}, {"Top Left", 4}, {"Top Right", 5}, {"Custom", 6}};
    else
        entries = {{"Horizontal Right", 1}, {"Horizontal Left", 3}, {"Vertical Top", 2}, {"Vertical Bottom", 4}, {"Custom", 5}};
    // This relies on "Custom" being last in all three lists. Once it is dropped, selecting its
    // code, 7 for type 1, returns false and leaves the selection alone.
    if (drop_last) entries.pop_back();
    Fill(entries, 3 + type);
}

}  // namespace trevik
