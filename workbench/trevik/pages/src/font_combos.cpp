/*
 * Collects the host's font names, adds "Symbol" when it is missing, and fills the face box and the
 * script box. A face's number is its position in that list, so it matches an index in the filled
 * box as long as the container gives the same names in the same order.
 */
#include "font_combos.h"

#include <algorithm>

#include "glemmar/containers.h"
#include "page_fonts.h"
#include "trevik/pages/char_line.h"
#include "trevik_frame.h"

namespace trevik {

std::vector<std::string> OfferedFaces() {
    std::vector<std::string> faces;
    if (CTrevikFrame* frame = GetTrevikFrame())
        if (glemmar::CFontContainer* fonts = frame->GetFontContainer())
            for (const QString& name : fonts->FontNames()) faces.push_back(name.toStdString());
    // Without a frame or a font container "Symbol" is the only face, with number 0.
    if (std::find(faces.begin(), faces.end(), "Symbol") == faces.end()) faces.push_back("Symbol");
    return faces;
}

int FaceNumber(const std::string& face) {
    const std::vector<std::string> faces = OfferedFaces();
    const auto found = std::find(faces.begin(), faces.end(), face);
    return found != faces.end() ? static_cast<int>(found - faces.begin()) : -1;
}

CFontList::CFontList(QWidget* parent) : QComboBox(parent) { setObjectName(QStringLiteral("FontList")); }

void CFontList::FillFonts(int) {
    const bool blocked = blockSignals(true);
    clear();
    for (const std::string& face : OfferedFaces()) {
        addItem(QString::fromStdString(face));
        // The entry shows its own face, as the open list's preview.
        QFont font(DrawnFamily(face));
        font.setPointSize(10);
        setItemData(count() - 1, font, Qt::FontRole);
    }
    // A remembered number outside the list selects nothing: with 5 entries, 5 gives -1.
    setCurrentIndex(m_nSelectedFont >= 0 && m_nSelectedFont < count() ? m_nSelectedFont : -1);
    // Puts back the earlier state instead of plainly unblocking, for a caller that had blocked the
    // signals itself.
    blockSignals(blocked);
}

bool CFontList::SelectFont(const std::string& face) {
    const int index = findText(QString::fromStdString(face), Qt::MatchExactly);
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

std::string CFontList::FaceAt(int number) const { return number >= 0 && number < count() ? itemText(number).toStdString() : std::string(); }

CScriptList::CScriptList(QWidget* parent) : QComboBox(parent) { setObjectName(QStringLiteral("ScriptList")); }

void CScriptList::FillScripts(const std::string& face, int selection) {
    const bool blocked = blockSignals(true);
    clear();
    addItem(face == "Symbol" ? QStringLiteral("Symbol") : QStringLiteral("Western"));
    setCurrentIndex(selection >= 0 && selection < count() ? selection : 0);
    blockSignals(blocked);
}

int CScriptList::CharSet(const std::string& face, int) { return face == "Symbol" ? kSymbolCharSet : kAnsiCharSet; }

bool CScriptList::SelectCharSet(const std::string& face, int char_set) {
    // FillScripts puts in a single script per face, so a matching character set can only mean
    // entry 0; a mismatch leaves the selection alone.
    if (CharSet(face, 0) != char_set) return false;
    setCurrentIndex(0);
    return true;
}

}  // namespace trevik
