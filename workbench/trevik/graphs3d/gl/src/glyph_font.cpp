/*
 * Turns a font's characters into plain outline data through Qt, with no OpenGL involved.
 * BuildGlyphFont first lets ResolveFontFamily settle the face, then takes the metrics and contours
 * of each code from that face at the given pixel size. Qt's y axis points down, so y values change
 * sign on the way into a GlyphShape.
 */
#include "trevik/graphs3d/glyph_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>

namespace trevik {

double GlyphFont::LargestHeight() const {
    double h = 0;
    for (const GlyphShape& g : glyphs) h = std::max(h, g.box_height);
    return h;
}

double GlyphFont::Advance(const std::string& text) const {
    double w = 0;
    // The unsigned char matters: as a signed char, byte 0xE9 would index glyphs at -23.
    for (unsigned char c : text) w += glyphs[c].advance_x;
    return w;
}

std::string ResolveFontFamily(const std::string& family) {
    const QString name = QString::fromStdString(family);
    if (QFontDatabase::hasFamily(name)) return family;
    QFont::StyleHint hint = QFont::AnyStyle;
    if (family == "Arial") hint = QFont::SansSerif;
    else if (family == "Times New Roman") hint = QFont::Serif;
    else if (family == "Courier") hint = QFont::Monospace;
    else return family;
    QFont probe(name);
    probe.setStyleHint(hint);
    const std::string used = probe.defaultFamily().toStdString();
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard guard(lock);
    // insert reports true only for a family not yet in the set, so later calls stay quiet; the
    // lock covers both the set and the message.
    if (told.insert(family).second)
        std::cerr << "The font " << family << " is not installed; labels and 3D text use " << used << ".\n";
    return used;
}

GlyphFont BuildGlyphFont(const std::string& family, bool bold, bool italic, int size) {
    GlyphFont out;
    out.family = ResolveFontFamily(family);
    QFont font(QString::fromStdString(out.family));
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    const QFontMetricsF metrics(font);
    for (int code = 0; code < 256; ++code) {
        GlyphShape& g = out.glyphs[static_cast<std::size_t>(code)];
        const QChar c(static_cast<char16_t>(code));
        g.advance_x = metrics.horizontalAdvance(c);
        // The advance is already stored, so these codes keep their width but have no contours.
        if (code < 32 || code == 127) continue;  // control codes have no outline
        QPainterPath path;
        path.addText(0, 0, font, QString(c));
        const QRectF box = path.boundingRect();
        g.box_width = box.width();
        g.box_height = box.height();
        g.origin_x = box.left();
        // The box's bottom is its largest y in Qt's terms: a descender reaching 14 below the
        // baseline gives -14.
        g.origin_y = -box.bottom();
        for (const QPolygonF& polygon : path.toSubpathPolygons()) {
            std::vector<GlyphPoint> contour;
            for (const QPointF& p : polygon) contour.push_back({p.x(), -p.y()});
            // A closed subpath repeats its first point.
            if (contour.size() > 1 && contour.front().x == contour.back().x && contour.front().y == contour.back().y)
                contour.pop_back();
            // Fewer than 3 points enclose no area, and CompileGlyphLists relies on no contour
            // being empty.
            if (contour.size() >= 3) g.contours.push_back(std::move(contour));
        }
    }
    return out;
}

}  // namespace trevik
