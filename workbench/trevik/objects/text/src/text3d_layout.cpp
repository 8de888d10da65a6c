/*
 * Turns formatted lines into placed runs by walking each line with a pen position x and dropping
 * the baseline y after it. Each run is measured through the metrics source, whose height gives the
 * scale and whose advance moves the pen. A last step moves the runs and the box by the same
 * centre, so they keep their places relative to each other.
 */
#include "trevik/objects/text3d_layout.h"

#include <algorithm>
#include <cmath>

namespace trevik {

TextLayout LayoutText3D(const std::vector<CCharLine>& lines, double l, double r, double t, double b,
                        GlyphMetricsSource& metrics) {
    TextLayout out;
    const double H = std::abs(t - b);
    out.left = out.right = (l + r) / 2;
    out.top = out.bottom = (t + b) / 2;
    if (lines.empty()) return out;
    double y = 0, total = 0, widest = 0, last_height = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const CCharLine& line = lines[n];
        double x = 0, height = 0;
        for (int p = 1; p <= line.last();) {
            const int start = p;
            std::string text;
            while (p <= line.last() && line.GetRunStart(p) == start) text += static_cast<char>(line.GetChar(p++));
            if (text.empty()) {  // a position whose run starts elsewhere stands alone
                text += static_cast<char>(line.GetChar(p++));
            }
            const CharFormat& f = line.GetCharFormat(start);
            TextRun run;
            run.font = {f.face(), (f.dwEffects & kEffectBold) != 0, (f.dwEffects & kEffectItalic) != 0};
            run.text = text;
            run.colour = f.crTextColor;
            // The height comes in twentieths of a point: 240 is 12 points, which in a view 2 high
            // gives 12 / 200 * 2 = 0.12.
            const double G = f.yHeight / 20.0 / 200.0 * H;
            const double shift = f.yOffset < 0 ? -G / 3 : f.yOffset > 0 ? G * 0.5 : 0;
            // A font without glyph heights is drawn as if they were 1 high.
            double E = std::max(0.0, metrics.LargestHeight(run.font)) + std::abs(shift);
            // Without metrics or shift the division below would be by zero; with 1 the scale is
            // simply G.
            if (E <= 0) E = 1;
            run.scale = G / E;
            run.x = x;
            run.y = y + shift;
            x += run.scale * metrics.Advance(run.font, text);
            height = std::max(height, G);
            out.runs.push_back(std::move(run));
        }
        y -= 1.3 * height;
        total += 1.3 * height;
        widest = std::max(widest, x);
        // Only the first line reaches above its baseline into the box's top.
        if (n == 0) out.top += height;
        last_height = height;
    }
    out.right = out.left + widest;
    out.bottom += last_height - total;
    const double cx = (out.left + out.right) / 2, cy = (out.top + out.bottom) / 2;
    out.left -= cx;
    out.right -= cx;
    out.top -= cy;
    out.bottom -= cy;
    for (TextRun& run : out.runs) {
        run.x -= cx;
        run.y -= cy;
    }
    return out;
}

}  // namespace trevik
