// Vectors at the points of a data object: the arrow's axis turned onto
// its direction (a rotation: orthonormal, determinant 1), fixed angles,
// normals and error-bar vectors as directions, the length and colour
// rules, and the arrow shape stretched by length and fatness.
#include "trevik/graphs3d/vector_markers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trevik {
namespace {

P3 Column(const std::array<double, 9>& m, int c) { return {m[3 * c], m[3 * c + 1], m[3 * c + 2]}; }
double Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(VectorMarkers, TheArrowsAxisTurnsOntoItsDirection) {
    const P3 directions[] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 2, 3}, {-0.3, 0.1, -2}, {0, 1, 0}};
    for (const P3& d : directions) {
        const auto m = ArrowRotation(d);
        const double n = std::sqrt(Dot(d, d));
        const P3 y = Column(m, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(y[static_cast<std::size_t>(k)], d[static_cast<std::size_t>(k)] / n, 1e-6);
        // Orthonormal columns: the arrow keeps its shape.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(Dot(Column(m, a), Column(m, b)), a == b ? 1 : 0, 1e-9);
    }
}

TEST(VectorMarkers, DirectionsLengthsAndColoursFollowTheirRules) {
    std::vector<MarkerCandidate> points(3);
    points[0].at = {0, 0, 0};
    points[0].value = 5;
    points[0].normal = {0, 0, 1};
    points[0].vector = {2, 0, 0};
    points[1].at = {1, 0, 0};
    points[1].value = 20;
    points[2].at = {2, 0, 0};  // no value, no normal, no vector
    MarkerRules rules;
    rules.length = 0.1;
    rules.direction = 3;
    ColourScale scale;
    scale.vectors = true;
    scale.min_value = 0;
    scale.max_value = 10;
    const MarkerPoints fixed = VectorMarkers(points, rules, scale);
    ASSERT_EQ(fixed.positions.size(), 3u);
    EXPECT_NEAR(Column(fixed.rotations[0], 1)[0], 1, 1e-6);  // along the error-bar vector
    EXPECT_EQ(fixed.rotations[2], (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));  // defined without data
    EXPECT_EQ(fixed.lengths, (std::vector<double>{0.1, 0.1, 0.1}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fixed.colours[0][static_cast<std::size_t>(k)], (scale.min_colour[static_cast<std::size_t>(k)] + scale.max_colour[static_cast<std::size_t>(k)]) / 2, 1e-12);
    EXPECT_EQ(fixed.colours[1], scale.max_colour);
    EXPECT_LT(fixed.colours[2][0], 0);
    // After the error-bar values: lengths scaled, capped, the minimum drops.
    rules.fixed = false;
    rules.cap = 10;
    rules.threshold = 6;
    rules.direction = 2;
    const MarkerPoints scaled = VectorMarkers(points, rules, scale);
    ASSERT_EQ(scaled.positions.size(), 2u);  // 5 < 6 is left out
    EXPECT_NEAR(scaled.lengths[0], 1.0, 1e-12);
    EXPECT_NEAR(scaled.lengths[1], 0.1, 1e-12);  // no value: the fixed length
    // Fixed angles: theta 90, phi 0 is +x.
    rules.direction = 1;
    rules.angle1 = 90;
    rules.angle2 = 0;
    rules.threshold = kNoValue;
    const MarkerPoints angled = VectorMarkers(points, rules, scale);
    EXPECT_NEAR(Column(angled.rotations[0], 1)[0], 1, 1e-6);
    // The normal as direction.
    rules.direction = 2;
    EXPECT_NEAR(Column(VectorMarkers(points, rules, scale).rotations[0], 1)[2], 1, 1e-6);
}

TEST(VectorMarkers, ArrowsAreStretchedByLengthAndWidenedByFatness) {
    PolygonData arrow;
    arrow.Resize(1, 3);
    arrow.counts[0] = 3;
    arrow.points[arrow.At(0, 0)] = {1, 0, 0};
    arrow.points[arrow.At(0, 1)] = {0, 1, 0};
    arrow.points[arrow.At(0, 2)] = {0, 0, 1};
    MarkerPoints v;
    v.positions = {{5, 5, 5}};
    v.lengths = {0.1};
    v.rotations = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    v.colours = {{-1, -1, -1, -1}};
    std::vector<PolygonData> out;
    AddVectorFaces(arrow, v, 1, false, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].points[out[0].At(0, 0)][0], 5.1, 1e-12);
    EXPECT_NEAR(out[0].points[out[0].At(0, 1)][1], 5.1, 1e-12);
    out.clear();
    AddVectorFaces(arrow, v, 2, false, out);  // twice as wide, as long
    EXPECT_NEAR(out[0].points[out[0].At(0, 0)][0], 5.2, 1e-12);
    EXPECT_NEAR(out[0].points[out[0].At(0, 1)][1], 5.1, 1e-12);
    EXPECT_NEAR(out[0].points[out[0].At(0, 2)][2], 5.2, 1e-12);
}

}  // namespace
}  // namespace trevik
