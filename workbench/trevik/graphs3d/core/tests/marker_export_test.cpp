// The symbol and vector faces of an export as a polygon object: shapes
// placed at each marker (scaled symbols; arrows stretched by length and
// fatness and turned), the shape's normals where complete (its face normals
// never turned), neighbour normals where not, and the colour rules.
#include "trevik/graphs3d/marker_export.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trevik {
namespace {

constexpr P3 kNone{kNoValue, kNoValue, kNoValue};

// A unit square in the xy plane, one face, counter-clockwise; with or
// without its normals, coloured red at every point.
PolygonData Square(bool normals) {
    PolygonData d;
    d.Resize(1, 4);
    d.counts[0] = 4;
    d.face_normals[0] = normals ? P3{0, 0, 1} : kNone;
    const P3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int p = 0; p < 4; ++p) {
        d.points[d.At(0, p)] = corners[p];
        d.point_normals[d.At(0, p)] = normals ? P3{1, 0, 0} : kNone;
        d.colours[d.At(0, p)] = {1, 0, 0, 1};
    }
    return d;
}

MarkerPoints TwoSymbols() {
    MarkerPoints m;
    m.positions = {{0, 0, 0}, {10, 20, 30}};
    m.sizes = {{1, 1, 1}, {2, 3, 4}};
    m.colours = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    return m;
}

TEST(MarkerExport, SymbolsAreTheShapeScaledAtEveryPoint) {
    std::vector<PolygonData> out;
    AddExportedSymbolFaces(Square(true), TwoSymbols(), {}, out);
    ASSERT_EQ(out.size(), 1u);
    const PolygonData& d = out[0];
    ASSERT_EQ(d.faces, 2);
    EXPECT_EQ(d.points[d.At(1, 2)], (P3{12, 23, 30}));
    EXPECT_EQ(d.face_normals[1], (P3{0, 0, 1}));
    EXPECT_EQ(d.point_normals[d.At(1, 2)], (P3{1, 0, 0}));
    // Nothing for an empty shape or no markers.
    AddExportedSymbolFaces(PolygonData{}, TwoSymbols(), {}, out);
    AddExportedSymbolFaces(Square(true), MarkerPoints{}, {}, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(MarkerExport, IncompleteNormalsAreTheNeighboursTriangleNormals) {
    PolygonData shape = Square(false);
    EXPECT_FALSE(MarkerNormalsComplete(shape));
    // A face normal alone makes the face complete; a point normal alone
    // does not need one at every point.
    shape.face_normals[0] = {0, 0, 1};
    EXPECT_TRUE(MarkerNormalsComplete(shape));
    std::vector<PolygonData> out;
    AddExportedSymbolFaces(Square(false), TwoSymbols(), {}, out);
    const PolygonData& d = out[0];
    EXPECT_EQ(d.face_normals[0], kNone);
    for (int p = 0; p < 4; ++p) {
        const P3& n = d.point_normals[d.At(1, p)];
        EXPECT_NEAR(n[0], 0, 1e-7);
        EXPECT_NEAR(n[1], 0, 1e-7);
        EXPECT_NEAR(std::abs(n[2]), 1, 1e-7) << p;
    }
    // A complete face normal with points lacking theirs: (0, 0, 1) there.
    AddExportedSymbolFaces(shape, TwoSymbols(), {}, out);
    EXPECT_EQ(out[1].point_normals[out[1].At(0, 0)], (P3{0, 0, 1}));
}

TEST(MarkerExport, VectorsAreStretchedAndTurnedButKeepTheirFaceNormals) {
    MarkerPoints v;
    v.positions = {{1, 2, 3}};
    v.lengths = {2};
    v.rotations = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};  // x -> y, y -> -x (columns)
    v.colours = {{-1, -1, -1, -1}};
    std::vector<PolygonData> out;
    AddExportedVectorFaces(Square(true), v, 0.5, {}, out);
    const PolygonData& d = out[0];
    ASSERT_EQ(d.faces, 1);
    // Shape point (1, 1, 0) -> (1 * 2 * 0.5, 1 * 2, 0) = (1, 2, 0) -> turned (-2, 1, 0).
    const P3& p = d.points[d.At(0, 2)];
    EXPECT_NEAR(p[0], 1 - 2, 1e-12);
    EXPECT_NEAR(p[1], 2 + 1, 1e-12);
    EXPECT_NEAR(p[2], 3, 1e-12);
    EXPECT_EQ(d.face_normals[0], (P3{0, 0, 1}));
    const P3& n = d.point_normals[d.At(0, 0)];
    EXPECT_NEAR(n[0], 0, 1e-12);
    EXPECT_NEAR(n[1], 1, 1e-12);
}

TEST(MarkerExport, ColoursFollowTheDefaultAndApplySwitches) {
    struct Case {
        const char* what;
        MarkerExportColours rule;
        Colour marker;
        Colour expected;
    };
    const Colour own{0.5, 0.5, 0.5, 1};
    const Case cases[] = {
        {"the marker's own", {true, true, own}, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {"the shape's", {true, false, own}, {0, 1, 0, 1}, {1, 0, 0, 1}},
        {"the colour functions", {false, true, own}, {0, 1, 0, 1}, own},
        {"a channel without a value", {false, false, {0.5, kNoValue, 0.5, 1}}, {0, 1, 0, 1}, {-1, -1, -1, -1}},
        {"a marker without a colour", {true, true, own}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkerPoints m = TwoSymbols();
        m.colours[0] = c.marker;
        std::vector<PolygonData> out;
        AddExportedSymbolFaces(Square(true), m, c.rule, out);
        EXPECT_EQ(out[0].colours[out[0].At(0, 1)], c.expected);
    }
}

}  // namespace
}  // namespace trevik
