/*
 * Checks axis geometry against coordinates worked out by hand: end points, tick marks, grid lines
 * and labels of Cartesian, polar and radial axes, then hit tests and stored records. The graph
 * square is 8000 units wide, so ten intervals put a tick every 800 units and one percent is 80.
 * Page y grows downward. End points come first, ticks are computed from them, and grids and labels
 * from the ticks, so the tests keep to that order.
 */
#include "trevik/graphs/axis_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/archive.h"

namespace trevik {
namespace {

const CRect kGraph{1000, 1000, 9000, 9000};
const PointScale kScale{16.8};  // A4: 168 units per 10 points

// Place passes both axes to each call, the one being placed among them. The argument axis goes
// first, and a failure there skips the function axis.
struct CartesianLayer {
    AxisData x{kRoleArgumentAxis, kCartesianAxis};
    AxisData y{kRoleFunctionAxis, kCartesianAxis};
    bool Place() {
        return ComputeCartesianEndPoints(x, kGraph, &x, &y) && ComputeCartesianEndPoints(y, kGraph, &x, &y);
    }
};

// The two ends of each mark are made to differ so that every tick counts as marked; on an axis
// with marks, an unmarked tick would get an empty label.
std::vector<std::string> Labels(AxisData axis, std::vector<double> values) {
    AxisTicks ticks;
    ticks.values = values;
    ticks.major_end1.assign(values.size(), {});
    ticks.major_end2.assign(values.size(), {1, 1});
    FormatTickLabels(axis, ticks);
    return ticks.labels;
}

// p0 is where the scale starts, so the vertical axis runs from the bottom at y = 9000 up to y =
// 1000.
TEST(CartesianAxis, NewAxesLieAlongTheBottomAndLeftEdges) {
    CartesianLayer layer;
    ASSERT_TRUE(layer.Place());
    EXPECT_EQ(layer.x.p0, (CPoint{1000, 9000}));
    EXPECT_EQ(layer.x.p1, (CPoint{9000, 9000}));
    EXPECT_EQ(layer.y.p0, (CPoint{1000, 9000}));
    EXPECT_EQ(layer.y.p1, (CPoint{1000, 1000}));
    // Both vertical: not orthogonal, nothing moves.
    layer.x.orientation = kLeft;
    const CPoint before = layer.x.p1;
    EXPECT_FALSE(ComputeCartesianEndPoints(layer.x, kGraph, &layer.x, &layer.y));
    EXPECT_EQ(layer.x.p1, before);
}

TEST(CartesianAxis, CurrentScalePositionsAndEmptyScales) {
    CartesianLayer layer;
    layer.x.from = 0;
    layer.x.to = 4;
    AxisData marker{kRoleAuxiliaryAxis, kCartesianAxis};
    marker.orientation = kVertical;
    marker.pos_units = 1;
    marker.start = {1, 0};
    marker.end = {1, 100};
    // The value 1 on a scale from 0 to 4 is a quarter of the width: 1000 + 8000 / 4 = 3000. The
    // second coordinates, 0 and 100, are percentages from the bottom to the top.
    ASSERT_TRUE(ComputeCartesianEndPoints(marker, kGraph, &layer.x, &layer.y));
    EXPECT_EQ(marker.p0, (CPoint{3000, 9000}));
    EXPECT_EQ(marker.p1, (CPoint{3000, 1000}));
    // A scale of no extent cannot place it: the position counts in %.
    layer.x.to = 0;
    ASSERT_TRUE(ComputeCartesianEndPoints(marker, kGraph, &layer.x, &layer.y));
    // One percent of 8000 is 80, hence 1080.
    EXPECT_EQ(marker.p0, (CPoint{1080, 9000}));
}

TEST(CartesianAxis, MarksPointOutOrIn) {
    CartesianLayer layer;
    ASSERT_TRUE(layer.Place());
    AxisTicks x, y;
    ComputeCartesianTicks(layer.x, kScale, x);
    ComputeCartesianTicks(layer.y, kScale, y);
    ASSERT_EQ(x.values.size(), 11u);
    // Index 3 lies at 1000 + 3 * 800 = 3400, and on the vertical axis at 9000 - 2400 = 6600. A
    // major mark is 168 units long.
    EXPECT_EQ(x.major_base[3], (CPoint{3400, 9000}));
    EXPECT_EQ(x.major_end2[3], (CPoint{3400, 9168}));  // down, out of the plot
    EXPECT_EQ(y.major_end2[3], (CPoint{832, 6600}));   // left
    layer.x.major_out = 0;
    layer.x.major_in = 1;
    ComputeCartesianTicks(layer.x, kScale, x);
    EXPECT_EQ(x.major_end2[3], (CPoint{3400, 8832}));
    // Minor marks go out when the major ones do, whatever the minor flag.
    layer.x.major_out = 1;
    layer.x.major_in = 0;
    layer.x.minor_out = 0;
    ComputeCartesianTicks(layer.x, kScale, x);
    ASSERT_EQ(x.minor_base.size(), 3u);
    // Minor marks are offsets from a major tick, not page points. Three of them divide the 800
    // units at 200, 400 and 600, and they are half as long as a major mark.
    EXPECT_EQ(x.minor_base[1], (CPoint{400, 0}));
    EXPECT_EQ(x.minor_end2[1], (CPoint{400, 84}));
}

TEST(CartesianAxis, TicksOutsideTheirRangeGetNoMark) {
    CartesianLayer layer;
    ASSERT_TRUE(layer.Place());
    layer.x.first_tick = 2;
    layer.x.last_tick = 8;
    AxisTicks t;
    ComputeCartesianTicks(layer.x, kScale, t);
    // The number of ticks does not change, so eleven values run from 2 to 12. Those past last_tick
    // stay in the list without mark or label, which keeps the indices aligned: labels[6] belongs
    // to 8 and labels[7] to 9.
    EXPECT_EQ(t.values.front(), 2.0);
    EXPECT_EQ(t.values.back(), 12.0);
    for (std::size_t i = 0; i < t.values.size(); ++i) EXPECT_EQ(t.has_mark(i), t.values[i] <= 8.0) << t.values[i];
    FormatTickLabels(layer.x, t);
    EXPECT_EQ(t.labels[6], "8");
    EXPECT_EQ(t.labels[7], "");

    // A decreasing scale marks all eleven; 10 sits at the start.
    layer.x.from = 10;
    layer.x.to = 0;
    layer.x.first_tick = 10;
    layer.x.last_tick = 0;
    // The step is negative, as AdjustScale also leaves it for a decreasing axis.
    layer.x.step = -1;
    ComputeCartesianTicks(layer.x, kScale, t);
    for (std::size_t i = 0; i < t.values.size(); ++i) EXPECT_TRUE(t.has_mark(i));
    EXPECT_EQ(t.major_base[0], layer.x.p0);
}

// Length, extent, step and interval count are all zero at once. One tick remains at the start of
// the axis, without minor marks, and a negative count has the same result as zero.
TEST(CartesianAxis, DegenerateAxesDrawWithoutDividingByZero) {
    AxisData axis{kRoleArgumentAxis, kCartesianAxis};
    axis.p0 = axis.p1 = {500, 500};  // no length
    axis.from = axis.to = 3;         // no extent
    axis.step = 0;
    axis.major_count = 0;
    AxisTicks t;
    ComputeCartesianTicks(axis, kScale, t);
    ASSERT_EQ(t.values.size(), 1u);
    EXPECT_EQ(t.major_base[0], (CPoint{500, 500}));
    EXPECT_TRUE(t.minor_base.empty());
    axis.major_count = -4;
    ComputeCartesianTicks(axis, kScale, t);
    EXPECT_EQ(t.values.size(), 1u);
}

TEST(CartesianAxis, GridLinesAcrossTheGraph) {
    CartesianLayer layer;
    ASSERT_TRUE(layer.Place());
    AxisTicks t;
    ComputeCartesianTicks(layer.y, kScale, t);
    ComputeCartesianGrid(layer.y, kGraph, t);
    // Tick 5 lies at 9000 - 5 * 800 = 5000, and its line spans the whole graph.
    EXPECT_EQ(t.grid_start[5], (CPoint{1000, 5000}));
    EXPECT_EQ(t.grid_end[5], (CPoint{9000, 5000}));
    layer.y.orientation = kCustom;
    ComputeCartesianGrid(layer.y, kGraph, t);
    // The vectors still held the lines of the previous call, so this shows that they are cleared
    // and not just left alone.
    EXPECT_TRUE(t.grid_start.empty());
}

// The labels of one axis share the decimals of the tick that needs most, so 0.1 reads 0.10 beside
// 0.25. In doubles 3 * 0.4 - 1.2 is about 2.2e-16, which makes it the tick that is zero but for
// rounding.
TEST(TickLabels, DigitsAndSigns) {
    const AxisData axis{kRoleArgumentAxis, kCartesianAxis};
    EXPECT_EQ(Labels(axis, {0, 0.5, 1, 1.5}), (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5"}));
    EXPECT_EQ(Labels(axis, {-1, -0.5, 0, 0.5}), (std::vector<std::string>{"-1.0", "-0.5", "0.0", "0.5"}));
    EXPECT_EQ(Labels(axis, {0, 1, 2}), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Labels(axis, {0.1, 0.25}), (std::vector<std::string>{"0.10", "0.25"}));
    // A tick that is zero but for rounding reads 0.0.
    EXPECT_EQ(Labels(axis, {-1.2, -0.8, -0.4, 3 * 0.4 - 1.2, 0.4}),
              (std::vector<std::string>{"-1.2", "-0.8", "-0.4", "0.0", "0.4"}));
    // Small steps are written with an exponent; the padding goes into the
    // mantissa, so every label still reads as its number.
    const std::vector<double> small{1e-7, 2.5e-7, 4e-7};
    const std::vector<std::string> texts = Labels(axis, small);
    for (std::size_t i = 0; i < small.size(); ++i) {
        ASSERT_NE(texts[i].find('e'), std::string::npos) << texts[i];
        // Reading the text back checks mantissa and exponent together; the tolerance is far below
        // the smallest value, 1e-7.
        EXPECT_NEAR(std::stod(texts[i]), small[i], 1e-20) << texts[i];
    }
    // A zero among them reads "0", not a zero padded to their width.
    const std::vector<std::string> from_zero = Labels(axis, {0, 4e-8, 8e-8, 1.2e-7});
    EXPECT_EQ(from_zero[0], "0");
    for (std::size_t i = 1; i < from_zero.size(); ++i) ASSERT_NE(from_zero[i].find('e'), std::string::npos) << from_zero[i];
    // Without marks every tick is labelled.
    AxisData bare = axis;
    bare.major_out = 0;
    AxisTicks t;
    t.values = {0, 1};
    // The ends coincide, so no tick has a mark, yet the labels appear because the axis itself
    // draws none.
    t.major_end1 = t.major_end2 = {CPoint{}, CPoint{}};
    FormatTickLabels(bare, t);
    EXPECT_EQ(t.labels, (std::vector<std::string>{"0", "1"}));
}

TEST(TickLabels, Placement) {
    AxisData axis{kRoleArgumentAxis, kCartesianAxis};
    axis.label_angle = 90;
    LabelPlace p = PlaceTickLabel(axis, kScale, {1000, 9000}, 168, {0, 1}, 400, 200);
    // The escapement counts in tenths of a degree.
    EXPECT_EQ(p.escapement, 900);
    // Pushed down by the offset, the mark and half the turned text's height
    // (its width, 400): centre 84 + 168 + 200 below the tick.
    EXPECT_EQ(p.centre, (CPoint{1000, 9452}));
    // The origin is the text's own top left corner, turned with it: from the centre, half the
    // height (100) to the left and half the width (200) down.
    EXPECT_EQ(p.origin, (CPoint{900, 9652}));
    axis.label_angle = 0;
    p = PlaceTickLabel(axis, kScale, {1000, 9000}, 168, {0, 1}, 400, 200);
    EXPECT_EQ(p.escapement, 0);
    // For level text half its height counts: 84 + 168 + 100 = 352 below the tick.
    EXPECT_EQ(p.centre, (CPoint{1000, 9352}));
    EXPECT_EQ(p.origin, (CPoint{800, 9252}));
}

TEST(PolarAxis, ClockFace) {
    AxisData polar{kRoleArgumentAxis, kPolarAxis};
    const CRect square{0, 0, 10000, 10000};
    EXPECT_EQ(ComputePolarCircle(polar, square, &polar, nullptr), square);
    AxisTicks t;
    ComputePolarTicks(polar, kScale, t);
    // Twelve intervals of 5 give thirteen values; the last one, 60, falls on the first again.
    ASSERT_EQ(t.values.size(), 13u);
    EXPECT_EQ(t.major_base[0], (CPoint{5000, 0}));      // 0 at the top
    EXPECT_EQ(t.major_base[3], (CPoint{10000, 5000}));  // 15 at the right
    EXPECT_EQ(t.major_base[6], (CPoint{5000, 10000}));
    EXPECT_EQ(t.major_base[9], (CPoint{0, 5000}));
    EXPECT_EQ(t.major_end2[0], (CPoint{5000, -168}));  // out of the circle
    FormatTickLabels(polar, t);
    EXPECT_EQ(t.labels[3], "15");
    EXPECT_EQ(t.labels[11], "55");

    // This direction turns counterclockwise, and angle 0 starts at the right, so 15 of 60 is a
    // quarter turn that ends at the top.
    polar.direction = 1;
    polar.start_angle = 0;
    ComputePolarTicks(polar, kScale, t);
    EXPECT_EQ(t.major_base[3], (CPoint{5000, 0}));  // 15 at the top

    // Only the period changes, so the labels must follow from the period and the count: 360 / 12 =
    // 30.
    polar.period = 360;
    ComputePolarTicks(polar, kScale, t);
    FormatTickLabels(polar, t);
    EXPECT_EQ(t.labels[1], "30");
    EXPECT_EQ(t.labels[11], "330");
    // A turn of no intervals, or fewer, draws only its circle.
    for (int count : {0, -3}) {
        polar.major_count = count;
        ComputePolarTicks(polar, kScale, t);
        EXPECT_TRUE(t.values.empty());
    }
}

TEST(RadialAxis, RaysFromTheCentre) {
    AxisData polar{kRoleArgumentAxis, kPolarAxis};
    // Called for the centre and radius it leaves in polar, which the rays below start from; the
    // returned rectangle is not needed.
    ComputePolarCircle(polar, CRect{0, 0, 10000, 10000}, &polar, nullptr);
    AxisData radial{kRoleFunctionAxis, kRadialAxis};
    radial.angle = 90;
    ComputeRadialEndPoints(radial, polar);
    EXPECT_EQ(radial.p0, (CPoint{5000, 5000}));
    // In these units the angle is in degrees, counterclockwise from the right, so 90 points up.
    EXPECT_EQ(radial.p1, (CPoint{5000, 0}));
    radial.pos_units = 1;
    radial.angle = 15;
    ComputeRadialEndPoints(radial, polar);
    // Here the angle is a value of the turn: 15 of 60, clockwise from the top, points right.
    EXPECT_EQ(radial.p1, (CPoint{10000, 5000}));
    polar.period = 0;  // no turn: the angle stays in degrees from the start
    radial.angle = 0;
    ComputeRadialEndPoints(radial, polar);
    EXPECT_EQ(radial.p1, (CPoint{5000, 0}));

    AxisTicks t;
    radial.pos_units = 0;
    radial.angle = 0;
    polar.period = 60;
    ComputeRadialEndPoints(radial, polar);
    ComputeRadialTicks(radial, kScale, t);
    ComputeRadialGrid(radial, t);
    // Tick 10 lies at the full radius of 5000, and its grid circle is given by the corners of the
    // bounding square.
    EXPECT_EQ(t.grid_start[10], (CPoint{0, 0}));
    EXPECT_EQ(t.grid_end[10], (CPoint{10000, 10000}));
}

// In the last case the length, the root of 109, rounds to 10. The foot of the point then lies at
// 95 / 10 = 9.5 along the line, and 89 - 90.25 = -1.25 is the negative difference.
TEST(AxisClicks, NearTheLineOnly) {
    EXPECT_TRUE(NearLine({500, 3}, {0, 0}, {1000, 0}, 5));
    EXPECT_FALSE(NearLine({500, 9}, {0, 0}, {1000, 0}, 5));
    EXPECT_FALSE(NearLine({2, 0}, {0, 0}, {1000, 0}, 5));  // at an end
    EXPECT_FALSE(NearLine({2, 0}, {0, 0}, {4, 0}, 5));     // too short
    // The point lies 2.5 units off a line whose rounded length makes the
    // difference of squares negative: that is no hit at a tolerance of 1.
    EXPECT_FALSE(NearLine({8, 5}, {0, 0}, {10, 3}, 1.0));
}

TEST(AxisRecord, RoundTripPerKind) {
    for (int kind : {kCartesianAxis, kPolarAxis, kRadialAxis}) {
        AxisData axis{kind == kRadialAxis ? kRoleFunctionAxis : kRoleArgumentAxis, kind};
        axis.name = "Argument Axis [X]";
        axis.from = -2.5;
        axis.label_font.set_face_name("DejaVu Sans");
        axis.font_name = "DejaVu Sans";
        // Each kind stores its own part only.
        if (kind == kPolarAxis) axis.center_units = {5, 6};
        else axis.p0 = {12, 34};
        // A value other than zero shows that the reserved field survives the trip too.
        axis.reserved = 77;
        platform::Archive out = platform::Archive::storing();
        axis.Store(out);
        platform::Archive in = platform::Archive::loading(out.bytes());
        AxisData back;
        back.Load(in, "axis");
        // Load has to consume exactly what Store wrote; a field missing from one of them would
        // leave bytes over or run short.
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(back, axis);
        platform::Archive again = platform::Archive::storing();
        back.Store(again);
        // Equal bytes also reveal a stored field that the comparison of the two axes might
        // overlook.
        EXPECT_EQ(again.bytes(), out.bytes());
        EXPECT_GE(out.bytes().size(), kAxisRecordLeast);
    }
    platform::Archive bad = platform::Archive::storing();
    bad << std::int32_t{1} << std::int32_t{9};
    platform::Archive in = platform::Archive::loading(bad.bytes());
    AxisData back;
    EXPECT_THROW(back.Load(in, "axis"), platform::ArchiveError);
}

}  // namespace
}  // namespace trevik
