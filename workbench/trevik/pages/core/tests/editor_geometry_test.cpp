#include "trevik/pages/editor_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "trevik/pages/page_units.h"
#include "trevik/pages/shape_records.h"

namespace trevik {
namespace {

TEST(EditorGeometry, ShiftDrags) {
    EXPECT_EQ(SquareDragEnd({100, 100}, {160, 130}), (CPoint{130, 130}));
    EXPECT_EQ(SquareDragEnd({100, 100}, {40, 130}), (CPoint{130, 130}));
    EXPECT_EQ(SquareDragEnd({100, 100}, {70, 40}), (CPoint{70, 70}));
    // Lines in 15-degree steps with the drag's length (y runs down, so the
    // angles turn clockwise on the screen).
    const auto at = [](double degrees) {
        const double a = degrees * 3.141592653589793 / 180;
        return CPoint{static_cast<int>(std::lround(100 * std::cos(a))), static_cast<int>(std::lround(100 * std::sin(a)))};
    };
    EXPECT_EQ(SnappedLineEnd({0, 0}, at(50)), (CPoint{71, 71}));
    EXPECT_EQ(SnappedLineEnd({0, 0}, at(53)), (CPoint{50, 87}));
    EXPECT_EQ(SnappedLineEnd({0, 0}, at(-50)), (CPoint{71, -71}));
    EXPECT_EQ(SnappedLineEnd({5, 5}, {5, 5}), (CPoint{5, 5}));
}

TEST(EditorGeometry, TrackerChanges) {
    // A text region dragged to twice the width at the same height keeps its
    // size; its top-left corner follows the tracker.
    const CRect from{0, 0, 100, 50}, to{10, 20, 210, 70};
    EXPECT_EQ(ScaleRegionRect(11, from, CRect{0, 0, 100, 50}, to), (CRect{10, 20, 110, 70}));
    EXPECT_EQ(ScaleRegionRect(12, from, CRect{0, 0, 100, 50}, to), (CRect{10, 20, 210, 70}));
    // A zero-width tracker maps to the new left edge.
    EXPECT_EQ(ScaleRegionRect(12, CRect{5, 0, 5, 50}, CRect{5, 0, 5, 50}, CRect{20, 0, 40, 50}), (CRect{20, 0, 20, 50}));
    // Same width on a text member scales its height by the same factor.
    EXPECT_EQ(SameSize(11, CRect{0, 0, 50, 20}, CRect{0, 0, 100, 100}, 1), (CRect{0, 0, 100, 40}));
    EXPECT_EQ(SameSize(12, CRect{0, 0, 50, 20}, CRect{0, 0, 100, 100}, 3), (CRect{0, 0, 100, 100}));
    // A text member without a size has no proportions: it stays.
    EXPECT_EQ(SameSize(11, CRect{0, 0, 0, 20}, CRect{0, 0, 100, 100}, 1), (CRect{0, 0, 0, 20}));
    EXPECT_EQ(CentredOnPage(CRect{0, 0, 100, 50}, 10000, true), (CRect{4950, 0, 5050, 50}));
    EXPECT_TRUE(PtInRect(CRect{0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(PtInRect(CRect{0, 0, 10, 10}, {10, 5}));
}

TEST(ShapeRecords, LinesAndArrowheads) {
    const CRect r{10, 20, 110, 220};
    EXPECT_EQ(LineEndPoints(r, 3).start, (CPoint{110, 220}));
    EXPECT_EQ(LineEndPoints(r, 3).end, (CPoint{10, 20}));
    EXPECT_EQ(DragDiagonal({50, 50}, {60, 50}), 0);
    EXPECT_EQ(DragDiagonal({50, 50}, {40, 60}), 1);
    EXPECT_EQ(DragDiagonal({50, 50}, {60, 40}), 2);
    EXPECT_EQ(DragDiagonal({50, 50}, {40, 40}), 3);
    // A default 10-point arrowhead on A4 is 168 units long and 112 wide.
    const double length = PointsToPage(10.0, 210, 297);
    const Triangle end = ArrowHead({0, 1000}, {5000, 1000}, length, false);
    EXPECT_EQ(end.p[0], (CPoint{5000, 1000}));
    EXPECT_EQ(end.p[1], (CPoint{4832, 1056}));
    EXPECT_EQ(end.p[2], (CPoint{4832, 944}));
    const Triangle start = ArrowHead({0, 1000}, {5000, 1000}, length, true);
    EXPECT_EQ(start.p[0], (CPoint{0, 1000}));
    EXPECT_EQ(start.p[1].x, 168);
    // A line of no length gets degenerate heads at its point.
    const Triangle point = ArrowHead({7, 7}, {7, 7}, length, true);
    EXPECT_EQ(point.p[1], (CPoint{7, 7}));
}

}  // namespace
}  // namespace trevik
