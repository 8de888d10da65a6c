// 3D curves: their points from the table's columns in the layer's box,
// lines and pairs, the tubes around the connections (checked against the
// lateral area of the inscribed prism), colours by value and the curves as
// a line-strip file.
#include "trevik/graphs3d/curve3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace trevik {
namespace {

// Axis 1 x on [0, 1], axis 2 y on [0, 2], axis 3 z on [0, 1]: the default
// cartesian mapping puts a row (x, y; f) at (x, f / 2, y).
LayerFrame Layer() {
    LayerFrame L;
    L.axes = {{{0, 0, 0}, {1, 0, 0}, 0, 1}, {{0, 0, 0}, {0, 1, 0}, 0, 2}, {{0, 0, 0}, {0, 0, 1}, 0, 1}};
    return L;
}
constexpr std::array<int, 3> kMapping{2, 1, 3};

ColumnNumbers Columns(int width, const std::vector<double>& values) {
    ColumnNumbers c;
    c.width = width;
    c.values = values;
    c.last_row = static_cast<int>(values.size()) / width - 1;
    return c;
}

struct Polygons : PolygonSink {
    std::vector<std::vector<P3>> polygons;
    std::vector<P3> normals;
    int colours = 0;
    void Begin() override { polygons.emplace_back(); }
    void Normal(const P3& n) override { normals.push_back(n); }
    void SetColour(const Colour&) override { ++colours; }
    void Vertex(const P3& p) override { polygons.back().push_back(p); }
    void End() override {}
};

struct Strips : CurveLineSink {
    std::vector<std::vector<P3>> strips;
    std::vector<Colour> colours;
    void BeginStrip() override { strips.emplace_back(); }
    void SetColour(const Colour& c) override { colours.push_back(c); }
    void Vertex(const P3& p) override { strips.back().push_back(p); }
    void EndStrip() override {}
};

double Norm(const P3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
P3 Minus(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 Cross(const P3& a, const P3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TEST(Curve3D, EveryFunctionColumnIsACurveThroughItsCompleteRows) {
    const ColumnNumbers args = Columns(2, {0, 0, 0.5, 1, 1, 0.25, kNoValue, 1});
    const ColumnNumbers f = Columns(3, {0, 1, 2, 2, kNoValue, 1, 1, 1, 1, 1, 1, 1});
    std::vector<Curve3D> curves;
    ASSERT_TRUE(BuildCurves(args, f, nullptr, Layer(), kMapping, curves));
    ASSERT_EQ(curves.size(), 3u);
    // Row 4 has no x: left out of all three; row 2 has no value in column 2.
    EXPECT_EQ(curves[0].points.size(), 3u);
    EXPECT_EQ(curves[1].points.size(), 2u);
    EXPECT_EQ(curves[2].points.size(), 3u);
    EXPECT_EQ(curves[0].points[1], (P3{0.5, 1.0, 1.0}));
    EXPECT_EQ(curves[2].points[0], (P3{0.0, 1.0, 0.0}));
    EXPECT_TRUE(curves[0].values.empty());
    // Nothing new without two argument columns, with rows that differ or
    // without a mapping; the curves stay as they were.
    const std::vector<Curve3D> kept = curves;
    EXPECT_FALSE(BuildCurves(Columns(1, {0, 1, 2, 3}), f, nullptr, Layer(), kMapping, curves));
    EXPECT_FALSE(BuildCurves(args, Columns(3, {0, 1, 2}), nullptr, Layer(), kMapping, curves));
    EXPECT_FALSE(BuildCurves(args, f, nullptr, Layer(), {0, 0, 0}, curves));
    LayerFrame flat = Layer();
    flat.axes.pop_back();
    EXPECT_FALSE(BuildCurves(args, f, nullptr, flat, kMapping, curves));
    EXPECT_EQ(curves.size(), kept.size());
    EXPECT_EQ(curves[0].points, kept[0].points);
}

TEST(Curve3D, PairsDrawTheirSegmentsAndTubesCoverTheSameConnections) {
    std::vector<Curve3D> curves(1);
    for (int k = 0; k < 5; ++k) curves[0].points.push_back({0.2 * k, 0.1 * k * k, 0.3});
    CurveStyle style;
    Strips whole;
    EmitCurveLines(curves, style, true, whole);
    ASSERT_EQ(whole.strips.size(), 1u);
    EXPECT_EQ(whole.strips[0].size(), 5u);
    style.pairwise = true;
    Strips pairs;
    EmitCurveLines(curves, style, true, pairs);
    ASSERT_EQ(pairs.strips.size(), 2u);
    EXPECT_EQ(pairs.strips[1], (std::vector<P3>{curves[0].points[2], curves[0].points[3]}));
    style.tubes = true;
    style.stacks = 4;  // raised to 10
    Polygons tubes;
    EmitCurveTubes(curves, style, true, tubes);
    EXPECT_EQ(tubes.polygons.size(), 20u);
    style.pairwise = false;
    Polygons all;
    EmitCurveTubes(curves, style, true, all);
    EXPECT_EQ(all.polygons.size(), 40u);
    EXPECT_TRUE(whole.colours.empty());
    // Two coincident points: no tube between them.
    curves[0].points = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    Polygons coincident;
    EmitCurveTubes(curves, style, true, coincident);
    EXPECT_EQ(coincident.polygons.size(), 10u);
}

TEST(Curve3D, TubesAreInscribedPrismsAroundTheirConnection) {
    std::vector<Curve3D> curves(1);
    const P3 p{0.1, 0.2, 0.3}, q{0.7, -0.4, 0.9};
    curves[0].points = {p, q};
    CurveStyle style;
    style.tubes = true;
    style.radius = 0.05;
    for (int stacks : {10, 24, 64}) {
        style.stacks = stacks;
        Polygons tube;
        EmitCurveTubes(curves, style, true, tube);
        ASSERT_EQ(tube.polygons.size(), static_cast<std::size_t>(stacks));
        const P3 d = Minus(q, p);
        const double L = Norm(d);
        double area = 0;
        for (const auto& quad : tube.polygons) {
            ASSERT_EQ(quad.size(), 4u);
            // Every corner at the radius from the axis through p and q.
            for (const P3& c : quad) EXPECT_NEAR(Norm(Cross(Minus(c, p), d)) / L, style.radius, 1e-12);
            area += Norm(Cross(Minus(quad[1], quad[0]), Minus(quad[3], quad[0])));
        }
        // The lateral area of a prism of N sides inscribed in the circle.
        EXPECT_NEAR(area, stacks * 2 * style.radius * std::sin(std::numbers::pi / stacks) * L, 1e-12);
        for (const P3& n : tube.normals) {
            EXPECT_NEAR(Norm(n), 1, 1e-12);
            EXPECT_NEAR((n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / L, 0, 1e-12);
        }
    }
    // Unlit passes take no normals.
    Polygons unlit;
    EmitCurveTubes(curves, style, false, unlit);
    EXPECT_TRUE(unlit.normals.empty());
}

TEST(Curve3D, ErrorColumnsGiveValuesVectorsAndColours) {
    const ColumnNumbers args = Columns(2, {0, 0, 1, 1});
    const ColumnNumbers f = Columns(1, {0, 2});
    std::vector<Curve3D> curves;
    // One error column a function: its numbers are the values.
    const ColumnNumbers scalars = Columns(1, {0.5, 3});
    ASSERT_TRUE(BuildCurves(args, f, &scalars, Layer(), kMapping, curves));
    EXPECT_EQ(curves[0].values, (std::vector<double>{0.5, 3}));
    EXPECT_TRUE(curves[0].vectors.empty());
    // Three: (e1, e2, e3) mapped as (e3, e1, e2), the values their lengths.
    const ColumnNumbers vectors = Columns(3, {1, 0, 0, 0, 0, 2});
    ASSERT_TRUE(BuildCurves(args, f, &vectors, Layer(), kMapping, curves));
    ASSERT_EQ(curves[0].vectors.size(), 2u);
    EXPECT_NEAR(curves[0].values[0], 1, 1e-12);
    EXPECT_NEAR(curves[0].values[1], Norm(curves[0].vectors[1]), 1e-12);
    // e3 goes where the function value goes: axis 2 with the mapping (2, 1, 3).
    EXPECT_EQ(curves[0].vectors[1][0], 0);
    EXPECT_GT(curves[0].vectors[1][1], 0);
    EXPECT_GT(curves[0].vectors[0][0], 0);  // e1 with the first argument
    // Other shapes give no values.
    const ColumnNumbers odd = Columns(2, {1, 1, 1, 1});
    ASSERT_TRUE(BuildCurves(args, f, &odd, Layer(), kMapping, curves));
    EXPECT_TRUE(curves[0].values.empty());

    ASSERT_TRUE(BuildCurves(args, f, &vectors, Layer(), kMapping, curves));
    CurveStyle style;
    style.coloured = true;
    style.scale.min_value = 0;
    style.scale.max_value = 2;
    Strips lit, unlit;
    EmitCurveLines(curves, style, true, lit);
    EmitCurveLines(curves, style, false, unlit);
    ASSERT_EQ(lit.colours.size(), 2u);
    EXPECT_EQ(lit.colours[0], style.scale.At(1));
    EXPECT_EQ(lit.colours[1], style.scale.max_colour);
    EXPECT_TRUE(unlit.colours.empty());
    style.tubes = true;
    Polygons tube;
    EmitCurveTubes(curves, style, true, tube);
    EXPECT_EQ(tube.colours, 4 * 20);

    MarkerRules rules;
    rules.fixed = false;
    rules.factors = {1, 2, 3};
    rules.cap = 1.5;
    style.scale.symbols = true;
    const MarkerPoints symbols = CurveSymbols(curves, rules, style.scale);
    ASSERT_EQ(symbols.positions.size(), 2u);
    EXPECT_EQ(symbols.sizes[1], (P3{1.5, 3.0, 4.5}));
    EXPECT_EQ(symbols.colours[1], style.scale.max_colour);
    rules.threshold = 1.5;
    EXPECT_EQ(CurveSymbols(curves, rules, style.scale).positions.size(), 1u);
}

TEST(Curve3D, CurvesAreSavedAsOneStripEachAndReadBack) {
    const ColumnNumbers args = Columns(2, {0, 0, 0.5, 0.5, 1, 1});
    const ColumnNumbers f = Columns(2, {0, 4e-7, 1, kNoValue, 2, 1});
    std::vector<Curve3D> curves;
    ASSERT_TRUE(BuildCurves(args, f, nullptr, Layer(), kMapping, curves));
    const LineStripData strips = CurveLineStrips(curves, 3);
    const auto path = (std::filesystem::temp_directory_path() / "curve3d_test.lin").string();
    ASSERT_EQ(WriteLineStripFile(path, strips, false, false), "");
    LineStripData back;
    ASSERT_EQ(ReadLineStripFile(path, back), 1);
    ASSERT_EQ(back.lines, 2);
    EXPECT_EQ(back.counts, (std::vector<int>{3, 2}));
    EXPECT_EQ(back.points[1][0].xyz, (std::array<double, 3>{0, 2e-7, 0}));
    EXPECT_FALSE(back.points[0][0].HasColour());
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace trevik
