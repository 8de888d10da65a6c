#pragma once
// The outline font of axis labels and 3D text: the outlines of all 256
// character codes of a font (Latin-1) as closed contours in font units, y
// upwards, with the metrics taken from the same outlines (black box,
// origin, advance).  When the face asked for is not installed, "Arial",
// "Times New Roman" and "Courier" fall back to the sans, serif and
// monospaced faces there are, and the substitution is said once.

#include <array>
#include <string>
#include <vector>

namespace trevik {

struct GlyphPoint {
    double x = 0, y = 0;
};

struct GlyphShape {
    std::vector<std::vector<GlyphPoint>> contours;
    double box_width = 0, box_height = 0;  // black box
    double origin_x = 0, origin_y = 0;     // its lower-left corner
    double advance_x = 0, advance_y = 0;
};

struct GlyphFont {
    std::string family;  // the face the outlines come from
    std::array<GlyphShape, 256> glyphs;
    // The largest black-box height of the glyphs (0 for a font without).
    double LargestHeight() const;
    // The sum of the x advances of the text's bytes.
    double Advance(const std::string& text) const;
};

// The face used for `family`: itself when installed, else its fallback
// (the first use of each fallback writes one line to standard error).
std::string ResolveFontFamily(const std::string& family);

// Needs a QGuiApplication.  `size` is the font's pixel size.
GlyphFont BuildGlyphFont(const std::string& family, bool bold, bool italic, int size = 64);

}  // namespace trevik
