// The geometry helpers against values worked out by hand: the viewport
// square, rotations, angles of a direction, placements and the window
// mapping.
#include <cmath>

#include <gtest/gtest.h>

#include "trevik/scenes/geometry.h"

namespace trevik {
namespace {

TEST(SceneGeometry, TheViewportSquareIsTheLargestCentredSquareScaled) {
    struct Case {
        CRect rect;
        double factor;
        CRect expected;
    };
    const Case cases[] = {
        {{0, 0, 300, 200}, 0.98, {52, 2, 248, 198}},          // side 196 at (52, 2)
        {{0, 0, 4800, 6600}, 0.95, {120, 1020, 4680, 5580}},  // a printer page
        {{0, 0, 200, 200}, 1.0, {0, 0, 200, 200}},
        {{0, 0, 0, 0}, 0.98, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitSquareRect(c.rect, c.factor), c.expected) << c.rect.right << "x" << c.rect.bottom;
}

TEST(SceneGeometry, RotationsAreRightHandedAndAnglesFollowTheDirection) {
    const Vec3 p = RotatePoint({1, 0, 0}, 90, 0, 0, 1);
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15);
    EXPECT_NEAR(p.z, 0, 1e-15);
    // A general axis goes through the shared kernel: (1,1,1) by 120 degrees
    // cycles the axes.
    const Vec3 q = RotatePoint({1, 0, 0}, 120, 1, 1, 1);
    EXPECT_NEAR(q.x, 0, 1e-14);
    EXPECT_NEAR(q.y, 1, 1e-14);
    EXPECT_NEAR(q.z, 0, 1e-14);

    double a1 = -1, a2 = -1;
    VectorToAngles(-1, 0, 0, a1, a2);
    EXPECT_NEAR(a1, 90, 1e-12);
    EXPECT_NEAR(a2, 180, 1e-12);
    VectorToAngles(0, 1, 0, a1, a2);
    EXPECT_EQ(a1, 0);
    EXPECT_EQ(a2, 0);
    // Rounding may push the acos argument past 1: no NaN comes out.
    VectorToAngles(1e-300, -1, 1e-300, a1, a2);
    EXPECT_FALSE(std::isnan(a1) || std::isnan(a2));
    EXPECT_NEAR(a1, 180, 1e-9);
    const Vec3 up = AnglesToVector(90, 90);
    EXPECT_NEAR(up.x, 0, 1e-15);
    EXPECT_NEAR(up.y, 0, 1e-15);
    EXPECT_NEAR(up.z, 1, 1e-15);
}

TEST(SceneGeometry, APlacementAndItsInverseGiveThePointBack) {
    Placement placement;
    placement.scale = {2, 0.5, 3};
    placement.angle = {10, -35, 70};
    placement.shift = {0.25, -1, 4};
    const Vec3 p{0.3, -0.7, 1.1};
    const Vec3 back = placement.Inverse(placement.Forward(p));
    EXPECT_NEAR(back.x, p.x, 1e-14);
    EXPECT_NEAR(back.y, p.y, 1e-14);
    EXPECT_NEAR(back.z, p.z, 1e-14);
    // The order is scale, z, y, x, translate: (1,0,0) scaled by 2 and
    // turned 90 degrees about z lies at (0, 2, 0) before the shift.
    Placement turn;
    turn.scale = {2, 1, 1};
    turn.angle = {0, 0, 90};
    turn.shift = {1, 0, 0};
    const Vec3 r = turn.Forward({1, 0, 0});
    EXPECT_NEAR(r.x, 1, 1e-15);
    EXPECT_NEAR(r.y, 2, 1e-15);
}

TEST(SceneGeometry, TheWindowMappingSpansTheSquareAndSurvivesDegenerateLimits) {
    WindowMapping map;
    map.square = FitSquareRect({0, 0, 300, 200}, 0.98);
    map.height = 200;
    double x = 0, y = 0;
    map.ToWindow(-1, -1, x, y);  // bottom-left corner of the view box
    EXPECT_DOUBLE_EQ(x, 52);
    EXPECT_DOUBLE_EQ(y, 2);  // 200 - 198, counted upwards
    map.ToWindow(1, 1, x, y);
    EXPECT_DOUBLE_EQ(x, 248);
    EXPECT_DOUBLE_EQ(y, 198);
    double bx = 0, by = 0;
    map.FromWindow(150, 100, bx, by);
    EXPECT_DOUBLE_EQ(bx, 0);
    EXPECT_DOUBLE_EQ(by, 0);
    map.xl = map.xr = 0.5;
    map.ToWindow(3, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 52);  // the square's left edge, no division by zero
}

TEST(SceneGeometry, PerspectiveProjectionMatchesTheFrustumOnTheNearPlane) {
    // The eye at 8, the near limit at 1: a point on the near plane keeps its
    // place, a point twice as far from the eye shows at half its size.
    const Vec3 near = ProjectPerspective({0.5, -0.5, 1}, 8, 1);
    EXPECT_DOUBLE_EQ(near.x, 0.5);
    const Vec3 far = ProjectPerspective({0.5, -0.5, -6}, 8, 1);
    EXPECT_DOUBLE_EQ(far.x, 0.25);
    EXPECT_DOUBLE_EQ(far.y, -0.25);
    const Vec3 back = UnprojectPerspective(far.x, far.y, -6, 8, 1);
    EXPECT_DOUBLE_EQ(back.x, 0.5);
}

}  // namespace
}  // namespace trevik
