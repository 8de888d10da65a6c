#include "trevik/graphs/curve_geometry.h"
#include "trevik/graphs/curve_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs/axis_geometry.h"

namespace trevik {
namespace {

const CRect kWide{-100000, -100000, 100000, 100000};

struct Cartesian {
    AxisData x{kRoleArgumentAxis, kCartesianAxis};
    AxisData y{kRoleFunctionAxis, kCartesianAxis};
    CurveMapping mapping;
    Cartesian(CPoint x0, CPoint x1, CPoint y0, CPoint y1) {
        x.p0 = x0;
        x.p1 = x1;
        y.p0 = y0;
        y.p1 = y1;
        mapping.axes = {1, &x, &y};
        mapping.origin = LayerOrigin(mapping.axes);
        mapping.clip = kWide;
    }
};

TEST(CurveMapping, CartesianPointsAndBasePoints) {
    Cartesian layer({1000, 9000}, {9000, 9000}, {1000, 9000}, {1000, 1000});
    EXPECT_EQ(layer.mapping.origin, (CPoint{1000, 9000}));
    EXPECT_EQ(MapToPage(layer.mapping, 2, 3), (CPoint{2600, 6600}));
    EXPECT_EQ(MapToPage(layer.mapping, 2, kNoValue), (CPoint{2600, 9000}));
    EXPECT_EQ(MapToPage(layer.mapping, kNoValue, 3), (CPoint{1000, 6600}));
    // Beyond the clip a point goes one unit outside it, however far it is.
    layer.mapping.clip = {1000, 1000, 9000, 9000};
    EXPECT_EQ(MapToPage(layer.mapping, 20, 3), (CPoint{9001, 6600}));
    EXPECT_EQ(MapToPage(layer.mapping, 1e300, -1e300), (CPoint{9001, 9001}));
    // An axis whose scale has no extent maps every value to its start.
    layer.x.to = layer.x.from;
    EXPECT_EQ(MapToPage(layer.mapping, 2, 3), (CPoint{1000, 6600}));
}

TEST(CurveMapping, PolarAnglesAndRadii) {
    AxisData angle{kRoleArgumentAxis, kPolarAxis};
    ComputePolarCircle(angle, CRect{0, 0, 10000, 10000}, &angle, nullptr);
    AxisData radius{kRoleFunctionAxis, kRadialAxis};
    radius.to = 1;
    CurveMapping m;
    m.axes = {2, &angle, &radius};
    m.clip = kWide;
    EXPECT_EQ(MapToPage(m, 0, 1), (CPoint{5000, 0}));       // 0 at the top
    EXPECT_EQ(MapToPage(m, 15, 1), (CPoint{10000, 5000}));  // 15 at the right
    EXPECT_EQ(MapToPage(m, 30, 0.5), (CPoint{5000, 7500}));
    EXPECT_EQ(MapToPage(m, 15, -3), (CPoint{5000, 5000}));  // below the start: the centre
    angle.period = 0;  // no turn: every angle at the start
    EXPECT_EQ(MapToPage(m, 15, 1), (CPoint{5000, 0}));
}

TEST(CurveMapping, Orthogonality) {
    Cartesian layer({0, 0}, {10, 0}, {0, 0}, {0, -10});
    EXPECT_TRUE(AreAxesOrthogonal(layer.mapping.axes));
    layer.x.orientation = kLeft;
    EXPECT_FALSE(AreAxesOrthogonal(layer.mapping.axes));
    layer.x.orientation = kCustom;
    EXPECT_TRUE(AreAxesOrthogonal(layer.mapping.axes));
    EXPECT_FALSE(AreAxesOrthogonal(LayerAxes{1, &layer.x, nullptr}));
    EXPECT_TRUE(AreAxesOrthogonal(LayerAxes{2, nullptr, nullptr}));
}

TEST(CurveConnections, StepsHistogramsAndLines) {
    // Page x = data x, page y = -data y.
    Cartesian layer({0, 0}, {10, 0}, {0, 0}, {0, -10});
    const double xs[] = {0, 1, 2}, ys[] = {1, 2, 0};
    std::vector<MappedRow> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back({MapToPage(layer.mapping, xs[i], ys[i]), MapToPage(layer.mapping, xs[i], kNoValue),
                        MapToPage(layer.mapping, xs[i], ys[i > 0 ? i - 1 : 0])});
    ConnectionShapes step = ConnectRows(rows, kStep, false);
    ASSERT_EQ(step.lines.size(), 1u);
    EXPECT_EQ(step.lines[0], (std::vector<CPoint>{{0, -1}, {1, -1}, {1, -2}, {2, -2}}));
    EXPECT_TRUE(step.areas.empty());

    ConnectionShapes bars = ConnectRows(rows, kHistogram, false);
    EXPECT_TRUE(bars.areas_outlined);
    ASSERT_EQ(bars.areas.size(), 2u);
    EXPECT_EQ(bars.areas[0], (std::array<CPoint, 4>{CPoint{0, -1}, CPoint{1, -1}, CPoint{1, 0}, CPoint{0, 0}}));

    ConnectionShapes straight = ConnectRows(rows, kStraightLines, true);
    EXPECT_EQ(straight.lines[0], (std::vector<CPoint>{{0, -1}, {1, -2}, {2, 0}}));
    EXPECT_EQ(straight.areas.size(), 2u);
    EXPECT_TRUE(ConnectRows(rows, kNotConnected, true).lines.empty());
    EXPECT_TRUE(ConnectRows({}, kStep, false).lines.empty());
}

TEST(CurveSymbols, Shapes) {
    EXPECT_EQ(SymbolAt(kSquare, {100, 100}, 10).outline,
              (std::vector<CPoint>{{90, 110}, {110, 110}, {110, 90}, {90, 90}}));
    EXPECT_TRUE(SymbolAt(kCircle, {0, 0}, 5).ellipse);
    EXPECT_EQ(SymbolAt(kUpTriangle, {0, 0}, 10).outline, (std::vector<CPoint>{{-9, 5}, {9, 5}, {0, -10}}));
    EXPECT_EQ(SymbolAt(kStar, {0, 0}, 10).strokes.size(), 4u);
    EXPECT_TRUE(SymbolAt(kNoSymbol, {0, 0}, 10).outline.empty());
}

TEST(CurveSpline, ReproducesStraightData) {
    for (int n : {2, 3, 5, 9}) {
        std::vector<double> x, y;
        for (int i = 0; i < n; ++i) {
            x.push_back(i * 0.5);
            y.push_back(2 * x.back() + 1);
        }
        const std::vector<double> at = SplineAbscissas(x.front(), x.back(), 50);
        ASSERT_EQ(at.size(), 51u);
        EXPECT_EQ(at.back(), x.back());
        std::vector<double> v(at.size());
        ASSERT_TRUE(Interpolate1D(x, y, at, v)) << n;
        for (std::size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(v[k], 2 * at[k] + 1, 1e-12) << n;
    }
    // A decreasing series is turned round; one that goes back and forth is
    // refused, and so is an abscissa outside the points.
    std::vector<double> v(1);
    EXPECT_TRUE(Interpolate1D(std::vector<double>{2, 1, 0}, std::vector<double>{5, 3, 1}, std::vector<double>{0.5}, v));
    EXPECT_NEAR(v[0], 2.0, 1e-12);
    std::string problem;
    EXPECT_FALSE(Interpolate1D(std::vector<double>{0, 2, 1, 3}, std::vector<double>{0, 0, 0, 0}, std::vector<double>{1}, v,
                               &problem));
    EXPECT_EQ(problem, "The argument points not in increasing order");
    EXPECT_FALSE(Interpolate1D(std::vector<double>{0, 1}, std::vector<double>{0, 0}, std::vector<double>{1.5}, v, &problem));
    EXPECT_EQ(problem, "Argument to be used in interpolation above range");
}

TEST(AdjustAxes, RangesOfNewData) {
    std::optional<std::pair<double, double>> range;
    WidenRange(range, std::vector<double>{2, 5, kNoValue, 7});
    DataRange r = UsableRange(range);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.low, 2);
    EXPECT_EQ(r.high, 7);
    AxisData axis{kRoleArgumentAxis, kCartesianAxis};
    AdjustScale(axis, r, false);
    EXPECT_EQ(axis.from, 2);
    EXPECT_EQ(axis.to, 7);
    EXPECT_GT(axis.step, 0);
    EXPECT_GE(axis.major_count, 1);
    // A reversed axis stays reversed.
    axis.from = 10;
    axis.to = 0;
    AdjustScale(axis, r, false);
    EXPECT_EQ(axis.from, 7);
    EXPECT_EQ(axis.to, 2);
    // Data without spread change nothing.
    std::optional<std::pair<double, double>> flat;
    WidenRange(flat, std::vector<double>{3, 3});
    EXPECT_FALSE(UsableRange(flat).valid);
    // Small values have a spread of their own (a column of 4.5e-12 .. 1e-7);
    // a spread of rounding noise on large ones has none.
    std::optional<std::pair<double, double>> small, noise;
    WidenRange(small, std::vector<double>{1e-7, 3.2e-9, 4.5e-12});
    WidenRange(noise, std::vector<double>{1.0, 1.0 + 1e-9});
    EXPECT_FALSE(UsableRange(noise).valid);
    AxisData fine{kRoleFunctionAxis, kCartesianAxis};
    AdjustScale(fine, UsableRange(small), false);
    EXPECT_EQ(fine.from, 0.0);
    EXPECT_EQ(fine.to, 1e-7);
    EXPECT_DOUBLE_EQ(fine.step, 1e-8);
    EXPECT_EQ(fine.major_count, 10);
    // A polar axis takes a full turn of the largest value.
    AxisData polar{kRoleArgumentAxis, kPolarAxis};
    AdjustScale(polar, r, true);
    EXPECT_EQ(polar.period, 7);
    // No intervals asked for: the count stays.
    polar.major_count = 0;
    AdjustScale(polar, r, true);
    EXPECT_EQ(polar.major_count, 0);
}

// Data dropped on a graph: the autoscaled ends and the first tick are
// multiples of a 1, 2 or 5 step, zero is a tick where the data straddle it,
// and the labels carry no more digits than the step needs.
TEST(AdjustAxes, AutoscaledAxesReadAsAPlottingToolsDo) {
    const struct {
        std::vector<double> data;
        double from, to, step;
        std::vector<std::string> labels;
    } cases[] = {
        {{1e-7, 5e-8, 1e-18}, 0, 1e-7, 1e-8,
         {"0", "1e-08", "2e-08", "3e-08", "4e-08", "5e-08", "6e-08", "7e-08", "8e-08", "9e-08", "1e-07"}},
        {{0, 4.2e-5, 9.7e-5}, 0, 1e-4, 1e-5,
         {"0", "1e-05", "2e-05", "3e-05", "4e-05", "5e-05", "6e-05", "7e-05", "8e-05", "9e-05", "1e-04"}},
        {{-9.5, 3.1, 26}, -10, 30, 5, {"-10", "-5", "0", "5", "10", "15", "20", "25", "30"}},
        {{0.07, 0.93}, 0, 1, 0.1, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}},
        {{-0.61, 0.19}, -0.7, 0.2, 0.1,
         {"-0.7", "-0.6", "-0.5", "-0.4", "-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"}},
        {{1234, 1789}, 1200, 1800, 100, {"1200", "1300", "1400", "1500", "1600", "1700", "1800"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data.front() << ".." << c.data.back());
        std::optional<std::pair<double, double>> range;
        WidenRange(range, c.data);
        Cartesian layer({1000, 9000}, {9000, 9000}, {1000, 9000}, {1000, 1000});
        AxisData& axis = layer.y;
        AdjustScale(axis, UsableRange(range), false);
        EXPECT_EQ(axis.from, c.from);
        EXPECT_EQ(axis.to, c.to);
        EXPECT_DOUBLE_EQ(axis.step, c.step);
        EXPECT_EQ(axis.first_tick, axis.from);
        // The step is one of 1, 2, 5 times a power of ten, and the ends
        // are whole multiples of it.
        const double digit = axis.step / std::pow(10.0, std::floor(std::log10(axis.step) + 1e-9));
        EXPECT_TRUE(std::fabs(digit - 1) < 1e-9 || std::fabs(digit - 2) < 1e-9 || std::fabs(digit - 5) < 1e-9) << digit;
        for (double end : {axis.from, axis.to, axis.first_tick})
            EXPECT_NEAR(end / axis.step, std::round(end / axis.step), 1e-9) << end;
        AxisTicks ticks;
        ComputeCartesianTicks(axis, PointScale{16.8}, ticks);
        FormatTickLabels(axis, ticks);
        // Ticks of the ten intervals past the end have no text.
        std::vector<std::string> shown;
        for (const std::string& label : ticks.labels)
            if (!label.empty()) shown.push_back(label);
        EXPECT_EQ(shown, c.labels);
        if (c.from < 0 && c.to > 0) {
            const bool zero = std::any_of(ticks.values.begin(), ticks.values.end(),
                                          [&](double v) { return std::fabs(v) < 1e-9 * axis.step; });
            EXPECT_TRUE(zero) << "a tick at zero";
        }
    }
}

// New data on the same axis, one range after another: each gets the step
// of the axis's ten intervals, however few the range before took.
TEST(AdjustAxes, EveryNewRangeHasTheIntervalsOfTheAxis) {
    AxisData axis{kRoleFunctionAxis, kCartesianAxis};
    const struct {
        double low, high, from, to, step;
    } ranges[] = {{-9.5, 26, -10, 30, 5}, {0, 9.7e-5, 0, 1e-4, 1e-5}, {-9.5, 26, -10, 30, 5}, {0.07, 0.93, 0, 1, 0.1}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.low << ".." << r.high);
        std::optional<std::pair<double, double>> range;
        WidenRange(range, std::vector<double>{r.low, r.high});
        AdjustScale(axis, UsableRange(range), false);
        EXPECT_EQ(axis.from, r.from);
        EXPECT_EQ(axis.to, r.to);
        EXPECT_DOUBLE_EQ(axis.step, r.step);
        EXPECT_EQ(axis.major_count, 10);
    }
}

TEST(LayerLimits, SidesFromTheAxes) {
    Cartesian layer({1000, 9000}, {9000, 9000}, {1000, 9000}, {1000, 1000});
    const LimitRect limits = LayerLimits(layer.mapping.axes, true, true, true, false);
    EXPECT_TRUE(limits.left && limits.right && limits.bottom);
    EXPECT_FALSE(limits.top);
    EXPECT_EQ(ClipRect(CRect{0, 0, 20000, 20000}, limits), (CRect{1000, 0, 9000, 9000}));
}

TEST(LayerFrame, CutsLinesAndAreasAtTheAxes) {
    // The frame 1000..9000 x 1000..9000 (grown by the clamp's one unit).
    Cartesian layer({1000, 9000}, {9000, 9000}, {1000, 9000}, {1000, 1000});
    const LayerFrame frame = LayerFrame::Of(layer.mapping.axes, layer.mapping.origin);
    ASSERT_TRUE(frame.valid());
    EXPECT_TRUE(frame.Inside({1000, 9000}));
    EXPECT_TRUE(frame.Inside({9001, 999}));  // a clamped point still draws
    EXPECT_FALSE(frame.Inside({9003, 5000}));

    // Out through the right side and back: two pieces that end on the
    // side, the slope of each segment kept.
    const std::vector<CPoint> line{{5000, 5000}, {13000, 7000}, {13000, 3000}, {5000, 1000}};
    const auto pieces = frame.ClipPolyline(line);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[0].size(), 2u);
    EXPECT_EQ(pieces[0][0], (CPoint{5000, 5000}));
    EXPECT_EQ(pieces[0][1], (CPoint{9001, 6000}));  // 5000 + 4001/4
    EXPECT_EQ(pieces[1][0], (CPoint{9001, 2000}));
    EXPECT_EQ(pieces[1][1], (CPoint{5000, 1000}));
    // A segment across the whole frame, one wholly outside, one inside.
    const std::vector<CPoint> across{{0, 5000}, {10000, 5000}};
    ASSERT_EQ(frame.ClipPolyline(across).size(), 1u);
    EXPECT_EQ(frame.ClipPolyline(across)[0], (std::vector<CPoint>{{999, 5000}, {9001, 5000}}));
    EXPECT_TRUE(frame.ClipPolyline(std::vector<CPoint>{{0, 0}, {0, 10000}}).empty());
    EXPECT_EQ(frame.ClipPolyline(std::vector<CPoint>{{2000, 2000}, {3000, 3000}, {4000, 2000}}).front().size(), 3u);

    // A bar that rises above the top keeps its part below it.
    const std::vector<CPoint> bar{{4000, 9000}, {4000, -5000}, {6000, -5000}, {6000, 9000}};
    EXPECT_EQ(frame.ClipPolygon(bar), (std::vector<CPoint>{{4000, 9000}, {4000, 999}, {6000, 999}, {6000, 9000}}));
    EXPECT_TRUE(frame.ClipPolygon(std::vector<CPoint>{{0, 0}, {500, 0}, {500, 500}}).empty());

    // A reversed axis spans the same frame; a layer without a usable
    // function axis leaves everything as it is.
    Cartesian reversed({9000, 9000}, {1000, 9000}, {1000, 1000}, {1000, 9000});
    EXPECT_FALSE(LayerFrame::Of(reversed.mapping.axes, reversed.mapping.origin).Inside({9003, 5000}));
    EXPECT_TRUE(LayerFrame::Of(reversed.mapping.axes, reversed.mapping.origin).Inside({8000, 2000}));
    Cartesian flat({1000, 9000}, {9000, 9000}, {1000, 9000}, {1000, 9000});
    const LayerFrame none = LayerFrame::Of(flat.mapping.axes, flat.mapping.origin);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.ClipPolyline(line).front().size(), line.size());
}

TEST(LayerFrame, PolarLayersClipToTheDisc) {
    AxisData angle{kRoleArgumentAxis, kPolarAxis};
    ComputePolarCircle(angle, CRect{0, 0, 10000, 10000}, &angle, nullptr);
    AxisData radius{kRoleFunctionAxis, kRadialAxis};
    const LayerFrame frame = LayerFrame::Of(LayerAxes{2, &angle, &radius}, CPoint{});
    EXPECT_TRUE(frame.Inside({5000, 5000}));
    EXPECT_TRUE(frame.Inside({5000, 0}));
    EXPECT_FALSE(frame.Inside({9000, 1000}));  // inside the box, outside the circle
    const auto pieces = frame.ClipPolyline(std::vector<CPoint>{{5000, 5000}, {5000, -5000}});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces[0][1].y, 0, 2);
}

}  // namespace
}  // namespace trevik
