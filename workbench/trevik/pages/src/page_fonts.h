#pragma once
// Fonts of page drawing.  Sizes on the page are cell heights in page
// units (ascent plus descent, as the records mean them), while Qt sizes a
// font by its em: the pixel size is found from the family's own cell.
// Text is placed by its top-left corner.  A face that this machine lacks
// is drawn in the default family and said once in the status line; the
// "Symbol" face is drawn through its Unicode characters in a family that
// has them.

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace trevik {

struct FontEffects {
    int weight = 400;
    bool italic = false, underline = false, strike_out = false;
};

// The family drawn for a stored face.
QString DrawnFamily(const std::string& face);
// A family with the Greek letters and mathematical signs.
QString SymbolFamily();
// A font of that family whose cell is `cell` page units high.
QFont CellFont(const QString& family, int cell, const FontEffects& effects = {});
// The text of 8-bit characters in a face's encoding.
QString DecodeText(const std::vector<std::uint8_t>& bytes, const std::string& face);
QString DecodeChar(std::uint8_t byte, const std::string& face);
// The faces this process has said are missing.
const std::vector<std::string>& MissingFacesTold();

}  // namespace trevik
