#pragma once
// The layout of 3D text: each line of formatted characters split into runs
// of one format, each run's height a share of the scene's view (a run of
// 200 points is as high as the view), super- and subscripts shifted, lines
// 1.3 line heights apart, the block centred on the object's origin.  The
// glyph metrics come from the run's outline font.

#include <cstdint>
#include <string>
#include <vector>

#include "trevik/pages/char_line.h"

namespace trevik {

struct RunFont {
    std::string face;
    bool bold = false, italic = false;
    friend bool operator==(const RunFont&, const RunFont&) = default;
};

class GlyphMetricsSource {
public:
    virtual ~GlyphMetricsSource() = default;
    // The largest black-box height of the font's glyphs (0 when unknown).
    virtual double LargestHeight(const RunFont& font) = 0;
    // The sum of the x advances of the text's bytes.
    virtual double Advance(const RunFont& font, const std::string& text) = 0;
};

struct TextRun {
    RunFont font;
    std::string text;
    double scale = 1, x = 0, y = 0;
    std::uint32_t colour = 0;  // 0x00BBGGRR
};

struct TextLayout {
    std::vector<TextRun> runs;
    double left = 0, right = 0, top = 0, bottom = 0;
};

// The view box of the scene at time 0.
TextLayout LayoutText3D(const std::vector<CCharLine>& lines, double view_left, double view_right, double view_top,
                        double view_bottom, GlyphMetricsSource& metrics);

}  // namespace trevik
