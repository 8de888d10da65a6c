#include "trevik/pages/page_units.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace trevik {
namespace {

TEST(PageUnits, MillimetresAndPointsOnA4) {
    EXPECT_EQ(ScaleToPage(1.0, 210, 297), 48);
    EXPECT_EQ(PointsToPage(0.5, 210, 297), 8);
    EXPECT_EQ(PointsToPage(10.0, 210, 297), 168);
    // Landscape paper has the same shorter side.
    EXPECT_EQ(ScaleToPage(1.0, 297, 210), 48);
    // Paper of no size is laid out as 100 x 100 mm and scales the same way,
    // instead of dividing by zero.
    EXPECT_EQ(ScaleToPage(1.0, 0, 0), 100);
    EXPECT_EQ(ScaleToPage(1.0, 210, 0), 100);
}

TEST(PageUnits, LogicalSizeOfThePageRectangle) {
    const struct {
        int w, h, lw, lh;
    } cases[] = {{400, 566, 10000, 14150}, {566, 400, 14150, 10000}, {300, 300, 10000, 10000}, {0, 500, 10000, 10000},
                 {-5, 0, 10000, 10000}};
    for (const auto& c : cases) {
        const LogicalSize size = LogicalPageSize(c.w, c.h);
        EXPECT_EQ(size.width, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.lh) << c.w << "x" << c.h;
    }
    EXPECT_DOUBLE_EQ(PixelsPerUnit(CRect{0, 0, 400, 566}), 0.04);
    // A minimised window still maps: one pixel across the page.
    EXPECT_DOUBLE_EQ(PixelsPerUnit(CRect{10, 10, 10, 10}), 1e-4);
}

TEST(PageUnits, SheetLayoutInItsWindow) {
    // 800 x 600 with A4 portrait at zoom 1: s = 2.0202, 424 x 600 fitted to
    // 90 %, centred.
    SheetLayout layout = LayoutSheet(800, 600, 210, 297, 1.0, 1.0);
    EXPECT_EQ(layout.page, (CRect{209, 30, 591, 570}));
    EXPECT_EQ(layout.scroll_width, 591);
    EXPECT_EQ(layout.scroll_height, 570);

    // At zoom 2 the scroll range reaches 10 % beyond the far edges.
    layout = LayoutSheet(800, 600, 210, 297, 2.0, 2.0);
    EXPECT_EQ(layout.page.Width(), 764);
    EXPECT_EQ(layout.page.Height(), 1080);
    EXPECT_EQ(layout.page.left, 18);
    EXPECT_EQ(layout.page.top, 10);
    EXPECT_EQ(layout.scroll_width, 860);
    EXPECT_EQ(layout.scroll_height, 1199);

    // A tiny window at zoom 0.1: at least 10 x 10 and 10 off the corner;
    // a window of no size at all, and paper of no size.
    for (const auto& [w, h, pw, ph] : {std::array{30, 20, 210, 297}, std::array{0, 0, 210, 297}, std::array{800, 600, 0, 0}}) {
        layout = LayoutSheet(w, h, pw, ph, 0.1, 0.1);
        EXPECT_GE(layout.page.Width(), 10);
        EXPECT_GE(layout.page.Height(), 10);
        EXPECT_GE(layout.page.left, 10);
        EXPECT_GE(layout.page.top, 10);
    }
}

TEST(PageUnits, ShadowFollowsTheSheetWidth) {
    EXPECT_EQ(SheetShadow(CRect{209, 30, 591, 570}), (CRect{226, 41, 608, 581}));
    EXPECT_EQ(SheetShadow(CRect{10, 10, 30, 40}), (CRect{15, 15, 35, 45}));
}

}  // namespace
}  // namespace trevik
