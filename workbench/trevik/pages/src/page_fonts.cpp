/*
 * Turns the stored face, cell height and 8-bit characters of page text into Qt families, fonts and
 * strings. DrawnFamily picks an installed family for the face, CellFont sizes a font of that
 * family by its measured cell, and DecodeText reads the bytes in the face's encoding. The fallback
 * families and the cell ratio of each family are worked out once and kept.
 */
#include "page_fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <map>

#include "trevik/pages/symbol_font.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

std::vector<std::string>& told() {
    static std::vector<std::string> faces;
    return faces;
}

// Looked up at the first call, not at program load, because Qt's font database needs the
// application object.
QString DefaultFamily() {
    static const QString family = [] {
        const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return QFontDatabase::hasFamily(general) ? general : QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// ascent + descent of a family per pixel of em.
double CellPerEm(const QString& family) {
    static std::map<QString, double> cache;
    const auto found = cache.find(family);
    if (found != cache.end()) return found->second;
    QFont font(family);
    font.setPixelSize(1000);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    // Measured at 1000 pixels for precision: ascent 930 and descent 230 give 1.16. The floor of
    // 0.1 keeps CellFont from dividing by zero.
    const double ratio = std::max((metrics.ascent() + metrics.descent()) / 1000.0, 0.1);
    cache.emplace(family, ratio);
    return ratio;
}

}  // namespace

const std::vector<std::string>& MissingFacesTold() { return told(); }

QString SymbolFamily() {
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans")
                                                                                          : DefaultFamily();
    return family;
}

QString DrawnFamily(const std::string& face) {
    if (face == "Symbol") return SymbolFamily();
    const QString family = QString::fromStdString(face);
    if (!face.empty() && QFontDatabase::hasFamily(family)) return family;
    // An empty face takes the default silently; another missing face is noted in the list before
    // the frame is sought, so it is reported at most once.
    if (!face.empty() && std::find(told().begin(), told().end(), face) == told().end()) {
        told().push_back(face);
        if (CTrevikFrame* frame = GetTrevikFrame())
            frame->SetStatusText(0, "The font " + face + " is not installed; its text is drawn in " +
                                        DefaultFamily().toStdString() + ".");
    }
    return DefaultFamily();
}

QFont CellFont(const QString& family, int cell, const FontEffects& effects) {
    QFont font(family);
    font.setHintingPreference(QFont::PreferNoHinting);
    // A cell of 116 at a ratio of 1.16 gives 100 pixels. A negative cell counts by its size, and
    // the result is kept at 1 or more because Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::abs(cell) / CellPerEm(family)))));
    font.setWeight(effects.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(effects.italic);
    font.setUnderline(effects.underline);
    font.setStrikeOut(effects.strike_out);
    font.setKerning(false);
    return font;
}

QString DecodeChar(std::uint8_t byte, const std::string& face) {
    const char32_t u = face == "Symbol" ? SymbolToUnicode(byte) : AnsiToUnicode(byte);
    return QString::fromUcs4(&u, 1);
}

QString DecodeText(const std::vector<std::uint8_t>& bytes, const std::string& face) {
    QString text;
    for (std::uint8_t b : bytes) text += DecodeChar(b, face);
    return text;
}

}  // namespace trevik
