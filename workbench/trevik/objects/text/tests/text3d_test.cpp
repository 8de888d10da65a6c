// 3D text: the layout against glyph metrics given here, and the object in
// a scene (placement, record, copy).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/archive.h"
#include "trevik/objects/text3d_object.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {
namespace {

// Every glyph 1 unit wide; the tallest 2 units high (0 for "Flat").
class FixedMetrics : public GlyphMetricsSource {
public:
    double LargestHeight(const RunFont& f) override { return f.face == "Flat" ? 0 : 2; }
    double Advance(const RunFont&, const std::string& text) override { return static_cast<double>(text.size()); }
};

CharFormat Format(const std::string& face, int points, int offset = 0, std::uint32_t colour = 0) {
    CharFormat f;
    f.set_face(face);
    f.yHeight = points * 20;
    f.yOffset = offset;
    f.crTextColor = colour;
    return f;
}

CCharLine Line(const std::vector<std::pair<std::string, CharFormat>>& parts) {
    CCharLine line;
    for (const auto& [text, format] : parts)
        for (char c : text) line.AppendChar(static_cast<std::uint8_t>(c), format);
    return line;
}

TEST(Text3DLayout, RunsAreAsHighAsTheirShareOfTheView) {
    FixedMetrics metrics;
    // A 200-point run in a view 2 high: the tallest glyph is 2 units.
    TextLayout big = LayoutText3D({Line({{"A", Format("Arial", 200)}})}, -1, 1, 1, -1, metrics);
    ASSERT_EQ(big.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(big.runs[0].scale * 2, 2.0);
    TextLayout small = LayoutText3D({Line({{"A", Format("Arial", 12)}})}, -1, 1, 1, -1, metrics);
    EXPECT_NEAR(small.runs[0].scale * 2, 0.12, 1e-12);
    // Two faces in one line: two runs, the second after the first's width.
    TextLayout two = LayoutText3D({Line({{"ab", Format("Arial", 100)}, {"c", Format("Courier", 50)}})}, -1, 1, 1, -1, metrics);
    ASSERT_EQ(two.runs.size(), 2u);
    EXPECT_NEAR(two.runs[1].x - two.runs[0].x, two.runs[0].scale * 2, 1e-12);
    // A superscript rises by half its height and is drawn smaller.
    TextLayout up = LayoutText3D({Line({{"x", Format("Arial", 100)}, {"2", Format("Arial", 100, 40)}})}, -1, 1, 1, -1, metrics);
    const double G = 1.0;  // 100 points of a view 2 high
    EXPECT_NEAR(up.runs[1].y - up.runs[0].y, 0.5 * G, 1e-12);
    EXPECT_LT(up.runs[1].scale, up.runs[0].scale);
    TextLayout down = LayoutText3D({Line({{"x", Format("Arial", 100)}, {"2", Format("Arial", 100, -40)}})}, -1, 1, 1, -1, metrics);
    EXPECT_NEAR(down.runs[1].y - down.runs[0].y, -G / 3, 1e-12);
}

TEST(Text3DLayout, LinesStackAndTheBlockIsCentred) {
    FixedMetrics metrics;
    const CharFormat f = Format("Arial", 100);
    const TextLayout l = LayoutText3D({Line({{"one", f}}), Line({{"two", f}}), Line({{"six", f}})}, -1, 1, 1, -1, metrics);
    ASSERT_EQ(l.runs.size(), 3u);
    const double G = 1.0;
    EXPECT_NEAR(l.runs[0].y - l.runs[1].y, 1.3 * G, 1e-12);
    EXPECT_NEAR(l.runs[1].y - l.runs[2].y, 1.3 * G, 1e-12);
    // 0.3 G below the last baseline; the box centred on 0.
    EXPECT_NEAR(l.runs[2].y - l.bottom, 0.3 * G, 1e-12);
    EXPECT_NEAR(l.left + l.right, 0, 1e-12);
    EXPECT_NEAR(l.top + l.bottom, 0, 1e-12);
    // No lines: no runs; a font without heights still gives finite runs.
    EXPECT_TRUE(LayoutText3D({}, -1, 1, 1, -1, metrics).runs.empty());
    const TextLayout flat = LayoutText3D({Line({{"a", Format("Flat", 100)}})}, -1, 1, 1, -1, metrics);
    EXPECT_TRUE(std::isfinite(flat.runs[0].scale));
}

TEST(Text3DObject, PlacedRecordedAndCopied) {
    PlainSceneServices host;
    CSceneCtrl scene(&host);
    CText3DWnd text(&scene, &scene, &scene);
    text.PlaceInRect({0, 0, 40, 40}, 0);
    EXPECT_DOUBLE_EQ(text.Extrusion, 0.02);
    text.SetLines({Line({{"E", Format("Arial", 24, 0, 0x0000FF)}, {"F", Format("Times New Roman", 24, 30)}})});
    text.TextColourMode = 1;
    text.TextAngle = 15;
    platform::Archive out = platform::Archive::storing();
    text.Store(out);
    CText3DWnd copy(&scene, &scene, &scene);
    platform::Archive in = platform::Archive::loading(out.bytes());
    copy.Load(in);
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(copy.Lines().size(), 1u);
    EXPECT_TRUE(copy.Lines()[0] == text.Lines()[0]);
    EXPECT_EQ(copy.Layout().runs.size(), 2u);
    platform::Archive again = platform::Archive::storing();
    copy.Store(again);
    EXPECT_EQ(again.bytes(), out.bytes());
    CText3DWnd duplicate(&scene, &scene, &scene);
    text.CopyTo(&duplicate);
    EXPECT_EQ(duplicate.TextAngle, 15);
    EXPECT_EQ(duplicate.Layout().runs.size(), 2u);
    // A damaged line count is refused.
    std::vector<std::uint8_t> bytes = out.bytes();
    bytes.resize(bytes.size() - 70);
    platform::Archive cut = platform::Archive::loading(bytes);
    CText3DWnd broken(&scene, &scene, &scene);
    EXPECT_THROW(broken.Load(cut), platform::ArchiveError);
}

}  // namespace
}  // namespace trevik
