/*
 * Cuts surfaces of constant value out of a sampled k^2, whose true shape is a sphere, and compares
 * corners, normals, arrows, symbols and exported faces with it. The fixture's Build takes the
 * table through grid recognition, grid analysis and BuildCrossSections, then fits the flags to the
 * new sets. The drawing, marker and export functions read those sets and flags together, so a test
 * calls Build before any of them. The flags outlive a rebuild within one test, which is itself
 * under test.
 */
#include "trevik/graphs3d/cross_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace trevik {
namespace {

// Rows of a table on the grid k in [-1, 1]^3 (x1 fastest) with the
// function columns E = k^2 and E = k^2 + 1, and one error column per
// function (kz).
struct Table {
    ColumnNumbers args, functions, errors;
    // n counts intervals, so each axis has n + 1 points; n = 16 gives 17^3 = 4913 rows.
    explicit Table(int n) {
        args.width = 3;
        functions.width = 2;
        errors.width = 2;
        // The nesting fixes the row order: i is innermost, so x1 changes fastest and the rows form
        // a grid that RecognizeGrid3D accepts.
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const double x = -1 + 2.0 * i / n, y = -1 + 2.0 * j / n, z = -1 + 2.0 * k / n;
                    args.values.insert(args.values.end(), {x, y, z});
                    const double e = x * x + y * y + z * z;
                    functions.values.insert(functions.values.end(), {e, e + 1});
                    errors.values.insert(errors.values.end(), {z, z});
                }
        // last_row is an index, one less than the row count, and the same for all three because
        // each step of the loop appends one row to each.
        args.last_row = functions.last_row = errors.last_row = (n + 1) * (n + 1) * (n + 1) - 1;
    }
};

// Each axis is 2 long for a range of 2, so lengths are not stretched and a sphere in k stays a
// sphere in the box.
LayerFrame Layer() {
    LayerFrame L;
    L.kind = kCartesianLayer;
    L.origin = {0, 0, 0};
    L.axes = {{{0, 0, 0}, {2, 0, 0}, -1, 1}, {{0, 0, 0}, {0, 2, 0}, -1, 1}, {{0, 0, 0}, {0, 0, 2}, -1, 1}};
    return L;
}

// Counts the calls and keeps all vertices in one flat list without polygon borders, so points[0]
// is the first corner drawn of the first polygon.
struct Recorder : PolygonSink {
    int polygons = 0, normals = 0, colours = 0, vertices = 0;
    std::vector<P3> points;
    void Begin() override { ++polygons; }
    void Normal(const P3&) override { ++normals; }
    void SetColour(const Colour&) override { ++colours; }
    void Vertex(const P3& p) override {
        ++vertices;
        points.push_back(p);
    }
    void End() override {}
};

// Every TEST_F gets a new fixture, so sets and flags start empty; only repeated Build calls inside
// one test share them.
class CrossSectionTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves only Build, not the test that called it, which then goes on with
    // whatever sets are there.
    void Build(double f0, const ColumnNumbers* errors) {
        GridDescription g;
        ASSERT_EQ(RecognizeGrid3D(&table.args, g).result, 1);
        // nx, ny and nz are the last indices, 16 each, not the 17 points.
        ASSERT_EQ(grid.AnalyzeGrid(g.nx, g.ny, g.nz), 1);
        ASSERT_TRUE(BuildCrossSections(grid, g, table.args, table.functions, errors, Layer(), {1, 2, 3}, f0, build));
        // Has to follow every build: the drawing calls look up flags by set and component, and a
        // new level can change how many components there are.
        UpdateSetFlags(build.sets, flags);
    }
    // The spacing is 2 / 16 = 0.125, fine enough for interpolated corners to stay within 0.02 of
    // the sphere. A coarser table would need wider tolerances.
    Table table{16};
    CTetraGrid grid;
    CrossSectionBuild build;
    std::vector<std::vector<SetFlags>> flags;
};

TEST_F(CrossSectionTest, EveryFunctionColumnIsASetInTheLayersCoordinates) {
    // The level 0.64 is 0.8 squared, and a radius of 0.8 keeps the sphere clear of the cube's
    // faces, so it is closed.
    Build(0.64, &table.errors);
    ASSERT_EQ(build.sets.size(), 2u);
    EXPECT_TRUE(build.messages.empty());
    EXPECT_EQ(build.sets[0].ComponentCount(), 1);
    EXPECT_EQ(build.sets[1].PolygonCount(), 0);  // k^2 + 1 never reaches 0.64
    // The box point of k is k + 1: the sphere of radius 0.8 about (1, 1, 1).
    for (const IsoPolygon& p : build.sets[0].polygons)
        for (int m = 0; m < p.corners; ++m)
            EXPECT_NEAR(std::hypot(p.points[m][0] - 1, p.points[m][1] - 1, p.points[m][2] - 1), 0.8, 0.02);
    // Mode 3: the colour value is the error column, kz at the corner.
    ASSERT_EQ(ErrorMode(&table.functions, &table.errors), 3);
    const IsoPolygon& p = build.sets[0].polygons[5];
    // scalar has four slots per polygon even for triangles: corner m of polygon p is at 4 * p + m.
    // kz is linear, so interpolation gives it without error apart from rounding.
    EXPECT_NEAR(build.sets[0].scalar[5 * 4], p.points[0][2] - 1, 1e-12);
    ColumnNumbers nine = table.errors;
    // Six error columns for two functions are three each, which is mode 4. One column cannot be
    // divided between two functions, which gives 0. Only the width is changed; the values still
    // hold two per row.
    nine.width = 6;
    EXPECT_EQ(ErrorMode(&table.functions, &nine), 4);
    nine.width = 1;
    EXPECT_EQ(ErrorMode(&table.functions, &nine), 0);
    // No codes, or a layer without its axes: nothing.
    GridDescription g;
    RecognizeGrid3D(&table.args, g);
    EXPECT_FALSE(BuildCrossSections(grid, g, table.args, table.functions, nullptr, Layer(), {0, 0, 0}, 0.5, build));
    LayerFrame two = Layer();
    two.axes.pop_back();
    EXPECT_FALSE(BuildCrossSections(grid, g, table.args, table.functions, nullptr, two, {1, 2, 3}, 0.5, build));
}

TEST_F(CrossSectionTest, FlagsSurviveWhileTheComponentsStay) {
    Build(0.64, nullptr);
    flags[0][0].swap_faces = 1;
    Build(0.5, nullptr);  // still one component
    EXPECT_EQ(flags[0][0].swap_faces, 1);
    // k^2 is at most 3, at the cube's corners, so a level of 5 leaves no surface and no component
    // to hold a flag.
    Build(5, nullptr);  // none: the flags start again
    EXPECT_TRUE(flags[0].empty());
    Build(0.64, nullptr);
    EXPECT_EQ(flags[0][0], SetFlags{});
}

TEST_F(CrossSectionTest, DrawingFollowsTheSwitchesAndTheColourMode) {
    Build(0.64, &table.errors);
    const CrossSectionResult& r = build.sets[0];
    int corners = 0;
    for (const IsoPolygon& p : r.polygons) corners += p.corners;
    ColourScale scale;
    scale.min_value = -1;
    scale.max_value = 1;
    Recorder lit;
    // Colour mode -1 colours by value, so each corner brings its own colour as well as its own
    // normal.
    EmitCrossSections(build.sets, flags, kVertexNormals, -1, scale, true, lit);
    EXPECT_EQ(lit.polygons, r.PolygonCount());
    EXPECT_EQ(lit.normals, corners);
    EXPECT_EQ(lit.colours, corners);
    Recorder face;
    EmitCrossSections(build.sets, flags, kFaceNormals, 1, scale, true, face);
    EXPECT_EQ(face.normals, r.PolygonCount());
    EXPECT_EQ(face.colours, 0);  // own colour: no per-corner colours
    Recorder unlit;
    // Without lighting neither normals nor colours are sent, although the mode still asks for
    // colours by value.
    EmitCrossSections(build.sets, flags, kVertexNormals, -1, scale, false, unlit);
    EXPECT_EQ(unlit.normals + unlit.colours, 0);
    // Swap faces draws every polygon backwards; hidden draws nothing.
    flags[0][0].swap_faces = 1;
    Recorder swapped;
    EmitCrossSections(build.sets, flags, kVertexNormals, -1, scale, true, swapped);
    const IsoPolygon& first = r.polygons[0];
    // A polygon with four corners is sent as 3, 2, 1, 0, so its last corner comes first.
    EXPECT_EQ(swapped.points[0], first.points[first.corners - 1]);
    flags[0][0].show = 0;
    Recorder hidden;
    EmitCrossSections(build.sets, flags, kVertexNormals, -1, scale, true, hidden);
    EXPECT_EQ(hidden.polygons, 0);
}

TEST_F(CrossSectionTest, VertexNormalsOfASpherePointOutwardAlike) {
    Build(0.64, nullptr);
    const CrossSectionResult& r = build.sets[0];
    // The winding is one per component: all normals point out or all in.
    int out = 0, in = 0;
    // VertexNormal numbers polygons and corners from one, while the vectors count from zero, hence
    // the j - 1 and u - 1.
    for (int j = 1; j <= r.PolygonCount(); ++j) {
        const IsoPolygon& p = r.polygons[j - 1];
        for (int u = 1; u <= p.corners; ++u) {
            const P3 n = VertexNormal(r, j, u, kVertexNormals);
            const P3& q = p.points[u - 1];
            const P3 radial{(q[0] - 1) / 0.8, (q[1] - 1) / 0.8, (q[2] - 1) / 0.8};
            // Both vectors have length one or nearly so, which makes c the cosine of the angle
            // between them; 0.97 allows about 14 degrees.
            const double c = n[0] * radial[0] + n[1] * radial[1] + n[2] * radial[2];
            (c > 0 ? out : in)++;
            EXPECT_GT(std::abs(c), 0.97);
        }
    }
    EXPECT_TRUE(out == 0 || in == 0);
}

TEST_F(CrossSectionTest, ArrowsAlongTheNormalsOfASphereAreRadial) {
    Build(0.64, nullptr);
    const std::vector<MarkerCandidate> points = CrossSectionVectorCandidates(build.sets, flags, kVertexNormals);
    ASSERT_FALSE(points.empty());
    MarkerRules rules;
    rules.direction = 2;
    rules.length = 0.1;
    const MarkerPoints arrows = VectorMarkers(points, rules, ColourScale{});
    ASSERT_EQ(arrows.positions.size(), points.size());  // no skip distance
    for (std::size_t k = 0; k < arrows.positions.size(); ++k) {
        const P3& q = arrows.positions[k];
        const P3 radial{(q[0] - 1) / 0.8, (q[1] - 1) / 0.8, (q[2] - 1) / 0.8};
        const auto& m = arrows.rotations[k];
        // The arrow's axis (the rotated y) is the radial direction, or its
        // opposite for a sphere wound inward.
        EXPECT_GT(std::abs(m[3] * radial[0] + m[4] * radial[1] + m[5] * radial[2]), 0.97);
    }
}

TEST_F(CrossSectionTest, ExportFacesAndTheirColoursAreWhatTheScreenShows) {
    Build(0.64, &table.errors);
    const CrossSectionResult& r = build.sets[0];
    ColourScale scale;
    scale.min_value = -1;
    scale.max_value = 1;
    const Colour own{0.2, 0.4, 0.6, 1};
    const PolygonData by_value = CrossSectionFaces(build.sets, flags, kVertexNormals, -1, own, scale);
    ASSERT_EQ(by_value.faces, r.PolygonCount());
    // At(face, corner) counts from zero, unlike VertexNormal, so At(3, 1) below is the second
    // corner of the fourth polygon.
    EXPECT_EQ(by_value.largest, 4);
    // The data carries one kind of normal: with vertex normals the face normals stay incomplete,
    // and the normals at the points are filled.
    EXPECT_FALSE(Complete(by_value.face_normals[0]));
    EXPECT_TRUE(Complete(by_value.point_normals[by_value.At(0, 0)]));
    EXPECT_EQ(by_value.colours[by_value.At(0, 0)], scale.At(r.scalar[0]));
    const PolygonData owned = CrossSectionFaces(build.sets, flags, kFaceNormals, 1, own, scale);
    EXPECT_EQ(owned.colours[owned.At(3, 1)], own);
    EXPECT_TRUE(Complete(owned.face_normals[3]));
    // Colour mode 0 shows no value colours, and the file has none either.
    const PolygonData plain = CrossSectionFaces(build.sets, flags, kFaceNormals, 0, own, scale);
    // A colour of four times -1 stands for no colour.
    EXPECT_EQ(plain.colours[plain.At(0, 0)], (Colour{-1, -1, -1, -1}));
    flags[0][0].show = 0;
    EXPECT_EQ(CrossSectionFaces(build.sets, flags, kFaceNormals, 0, own, scale).faces, 0);
}

TEST_F(CrossSectionTest, SymbolsTakeOneMeshVertexEachAndKeepTheirDistance) {
    std::vector<P3> accepted{{0, 0, 0}};
    EXPECT_TRUE(TooClose(accepted, {0.004, 0.004, 0}, 0.01));
    // The distance is the sum of the coordinate differences: 0.006 + 0.006 = 0.012 is beyond 0.01,
    // though the straight distance is only about 0.0085. The pair above gives 0.008 and is too
    // close.
    EXPECT_FALSE(TooClose(accepted, {0.006, 0.006, 0}, 0.01));
    // A minimum distance of 0 turns the check off, even for coincident points.
    EXPECT_FALSE(TooClose(accepted, {0, 0, 0}, 0));
    Build(0.64, &table.errors);
    const CrossSectionResult& r = build.sets[0];
    // Neighbouring polygons share corners, and a shared corner has the same edge number in each,
    // so the set counts every mesh vertex once.
    std::set<std::int32_t> vertices;
    for (const IsoPolygon& p : r.polygons)
        for (int m = 0; m < p.corners; ++m) vertices.insert(p.edges[m]);
    MarkerRules rules;
    rules.shown = true;
    ColourScale scale;
    const MarkerPoints all = CrossSectionSymbols(build.sets, flags, rules, scale);
    EXPECT_EQ(all.positions.size(), vertices.size());
    rules.min_distance = 0.3;
    const MarkerPoints sparse = CrossSectionSymbols(build.sets, flags, rules, scale);
    EXPECT_LT(sparse.positions.size(), all.positions.size());
    for (std::size_t a = 0; a < sparse.positions.size(); ++a)
        for (std::size_t b = a + 1; b < sparse.positions.size(); ++b) {
            const P3 &p = sparse.positions[a], &q = sparse.positions[b];
            EXPECT_GT(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]), 0.3);
        }
    // Sizes by value: below the threshold dropped, above capped.
    rules.min_distance = 0;
    // The value is kz, from about -0.8 to 0.8 on this sphere. A corner at -0.3 gets no symbol, and
    // one at 0.7 is cut to 0.5, so the lower half of the sphere drops out.
    rules.fixed = false;
    rules.threshold = 0;
    rules.cap = 0.5;
    const MarkerPoints sized = CrossSectionSymbols(build.sets, flags, rules, scale);
    EXPECT_LT(sized.positions.size(), all.positions.size());
    for (const P3& s : sized.sizes) {
        EXPECT_GE(s[0], 0);
        EXPECT_LE(s[0], 0.5);
    }
}

}  // namespace
}  // namespace trevik
