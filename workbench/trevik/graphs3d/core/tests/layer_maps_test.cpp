/*
 * Checks how data values become 3D points in cartesian, polar and cylindrical layers. The map
 * tests build a LayerFrame by hand, send three values with three axis codes through MapPoint,
 * which applies the axis ranges, or MapRaw, which does not, and compare the result with a point
 * worked out from the axes. The last two tests cover axis ranges derived from data points and the
 * tables that pair an object and layer kind with axis codes. No state passes from one test to
 * another.
 */
#include "trevik/graphs3d/layer_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/layer_mapping.h"

namespace trevik {
namespace {

// The unit box: corner 6 (left-bottom-far) at the origin, x right, y up,
// z towards the viewer.
std::array<P3, 8> UnitBox() {
    // Corners count from 1, so corner 6 is index 5, the {0, 0, 0} entry.
    return {{{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
}

LayerFrame Cartesian() {
    LayerFrame L;
    L.kind = kCartesianLayer;
    L.origin = GetGraphOrigin(L.kind, UnitBox());
    // The lengths 10, 4 and 2 all differ, so a value sent to the wrong axis lands on a different
    // coordinate.
    L.axes = {{{0, 0, 0}, {10, 0, 0}, 0, 10}, {{0, 0, 0}, {0, 4, 0}, 0, 1}, {{0, 0, 0}, {0, 0, 2}, 0, 1}};
    return L;
}

TEST(LayerMaps, OriginsOfTheThreeKinds) {
    const auto box = UnitBox();
    EXPECT_EQ(GetGraphOrigin(kCartesianLayer, box), (P3{0, 0, 0}));
    EXPECT_EQ(GetGraphOrigin(kPolarLayer, box), (P3{0.5, 0.5, 0.5}));
    EXPECT_EQ(GetGraphOrigin(kCylinderLayer, box), (P3{0.5, 0, 0.5}));
}

TEST(LayerMaps, CartesianFractionsClampAndCodes) {
    LayerFrame L = Cartesian();
    P3 p{};
    ASSERT_TRUE(MapPoint(L, 5, 0, 0, 1, 2, 3, p, true));
    EXPECT_DOUBLE_EQ(p[0], 5);  // half way along axis 1
    // The last argument limits a value to its axis range: 20 on 0..10 stops at the axis end, 10,
    // while the unlimited call below runs on to 20.
    MapPoint(L, 20, 0, 0, 1, 2, 3, p, true);
    EXPECT_DOUBLE_EQ(p[0], 10);
    MapPoint(L, 20, 0, 0, 1, 2, 3, p, false);
    EXPECT_DOUBLE_EQ(p[0], 20);
    // Codes: the value of code k goes to axis k; the later of two wins.
    MapPoint(L, 0.5, 5, 0.25, 2, 1, 3, p, true);
    // 5 has code 1 and gives 5 / 10 * 10 = 5; 0.5 has code 2 and gives 0.5 * 4 = 2; 0.25 has code
    // 3 and gives 0.25 * 2 = 0.5.
    EXPECT_EQ(p, (P3{5, 2, 0.5}));
    // Values 1 and 2 both go to axis 1, where 2 remains; code 0 puts the 3 nowhere, and axes
    // without a value read 0.
    EXPECT_EQ(ValuesOnAxes(1, 2, 3, 1, 1, 0), (std::array<double, 3>{2, 0, 0}));
    // A zero range counts as 1 wide.
    L.axes[0].to = 0;
    MapPoint(L, 0.5, 0, 0, 1, 2, 3, p, false);
    EXPECT_DOUBLE_EQ(p[0], 5);
    // The raw map only reorders: 1 goes to axis 3, 2 to axis 1 and 3 to axis 2, with no range or
    // length applied.
    MapRaw(L, 1, 2, 3, 3, 1, 2, p);
    EXPECT_EQ(p, (P3{2, 3, 1}));
    // A layer without its three coordinate axes has no map.
    L.axes.resize(2);
    p = {7, 7, 7};
    EXPECT_FALSE(MapPoint(L, 1, 1, 1, 1, 2, 3, p, true));
    EXPECT_EQ(p, (P3{7, 7, 7}));
}

TEST(LayerMaps, SphericalPointsLieAtTheirRadius) {
    LayerFrame L;
    L.kind = kPolarLayer;
    L.origin = {0.5, 0.5, 0.5};
    AxisFrame phi{{0.5, 0.5, 0.5}, {1, 0.5, 0.5}, 0, 360, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    AxisFrame theta{{0.5, 0.5, 0.5}, {0.5, 1, 0.5}, 0, 360, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    AxisFrame radial{{0.5, 0.5, 0.5}, {0.5, 0.5, 1}, 0, 2};
    L.axes = {phi, theta, radial};
    for (double a : {0.0, 33.0, 90.0, 200.0})
        for (double t : {0.0, 45.0, 120.0, 300.0}) {
            P3 p{};
            MapPoint(L, a, t, 1.2, 1, 2, 3, p, true);
            // 1.2 on the range 0..2 is the fraction 0.6 of a radial axis 0.5 long, so the distance
            // is 0.3 whatever the two angles are.
            const double rho = std::hypot(p[0] - 0.5, p[1] - 0.5, p[2] - 0.5);
            EXPECT_NEAR(rho, 0.6 * 0.5, 1e-12) << a << " " << t;
            // Raw points are measured from zero, not from the layer's origin, and keep the data
            // radius 1.2.
            MapRaw(L, a, t, 1.2, 1, 2, 3, p);
            EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 1.2, 1e-12);
        }
}

TEST(LayerMaps, CylinderAnglesAreNeverLimited) {
    LayerFrame L;
    L.kind = kCylinderLayer;
    L.origin = {0, 0, 0};
    L.axes = {{{0, 0, 0}, {1, 0, 0}, 0, 360, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
              {{0, 0, 0}, {1, 0, 0}, 0, 1},
              {{0, 0, 0}, {0, 2, 0}, 0, 1}};
    P3 p{};
    MapPoint(L, 90, 1, 0, 1, 2, 3, p, true);
    EXPECT_NEAR(p[0], 0, 1e-12);
    EXPECT_NEAR(p[2], -1, 1e-12);
    // 450 is 90 plus a full turn and lands on the same point even with limiting on; cut to 360 it
    // would lie on +x with z = 0.
    MapPoint(L, 450, 1, 0, 1, 2, 3, p, true);
    EXPECT_NEAR(p[2], -1, 1e-12);
    // Below the radial range: radius 0 even unclamped.
    MapPoint(L, 45, -3, 0.5, 1, 2, 3, p, false);
    EXPECT_NEAR(std::hypot(p[0], p[2]), 0, 1e-12);
    EXPECT_NEAR(p[1], 1, 1e-12);
}

TEST(LayerMaps, AutoscaleRangesByLayerKind) {
    std::array<AxisScale, 3> axes{};
    // Reversed axis stays reversed; constant data widen by 1 each way;
    // points with a no-value marker take no part.
    axes[0].from = 10;
    axes[0].to = 0;
    // Only the first two points are complete, so 100 and 50 widen nothing: axis 1 gets 1..4
    // reversed, axis 2 gets 7 - 1 to 7 + 1, and axis 3 gets -1..1.
    ASSERT_TRUE(AutoscaleAxes(kCartesianLayer, {{1, 7, 0}, {4, 7, 0}, {kNoValue, 100, 0}, {2, kNoValue, 50}}, axes));
    EXPECT_EQ(axes[0].from, 4);
    EXPECT_EQ(axes[0].to, 1);
    EXPECT_EQ(axes[1].from, 6);
    EXPECT_EQ(axes[1].to, 8);
    EXPECT_EQ(axes[2].from, -1);
    EXPECT_EQ(axes[2].to, 1);
    EXPECT_GT(axes[0].major, 0);  // a reversed axis steps backwards, its count stays positive
    EXPECT_EQ(axes[1].major, static_cast<int>(std::lround(2 / axes[1].step)));
    std::array<AxisScale, 3> polar{};
    // Angular axes end at 360 whatever the data say, and the radius starts at 0 although its
    // smallest value is 2.
    ASSERT_TRUE(AutoscaleAxes(kPolarLayer, {{10, 20, 2}, {30, 40, 5}}, polar));
    EXPECT_EQ(polar[0].to, 360);
    EXPECT_EQ(polar[1].to, 360);
    EXPECT_EQ(polar[2].from, 0);
    EXPECT_EQ(polar[2].to, 5);
    std::array<AxisScale, 3> cylinder{};
    ASSERT_TRUE(AutoscaleAxes(kCylinderLayer, {{10, 2, -3}, {30, 5, 4}}, cylinder));
    EXPECT_EQ(cylinder[0].to, 360);
    EXPECT_EQ(cylinder[1].from, 0);
    EXPECT_EQ(cylinder[2].from, -3);
    std::array<AxisScale, 3> untouched{};
    // With no complete point the call fails and the axes keep their earlier ranges.
    EXPECT_FALSE(AutoscaleAxes(kCartesianLayer, {{kNoValue, 1, 1}}, untouched));
    EXPECT_EQ(untouched[0].to, 1);
}

TEST(LayerMapping, EntriesAndTheirCodes) {
    EXPECT_EQ(SelectMapping(kSurfaceObject, kCartesianLayer, {3, 1, 2}), 0);
    EXPECT_EQ(MappingEntries(kSurfaceObject, kCartesianLayer)[0].text, std::string("f(x1,x2) <=> z(x,y)"));
    EXPECT_EQ(SelectMapping(kCurve3DObject, kPolarLayer, {3, 1, 2}), 0);
    EXPECT_EQ(SelectMapping(kSurfaceObject, kPolarLayer, {1, 2, 3}), -1);
    EXPECT_EQ(SelectMapping(kCrossSectionObject, kCylinderLayer, {0, 0, 0}), 0);
    EXPECT_EQ(SelectMapping(5, kCartesianLayer, {0, 0, 0}), -1);
    std::array<int, 3> codes{7, 7, 7};
    EXPECT_FALSE(GetMapping(kSurfaceObject, kCartesianLayer, -1, codes));
    EXPECT_EQ(codes, (std::array<int, 3>{7, 7, 7}));
    // Every entry is found again by its own codes.
    for (int object : {2, 3, 4})
        for (int layer : {1, 2, 3}) {
            const auto entries = MappingEntries(object, layer);
            EXPECT_FALSE(entries.empty());
            for (int e = 0; e < static_cast<int>(entries.size()); ++e) {
                ASSERT_TRUE(GetMapping(object, layer, e, codes));
                // This holds only while no two entries of one table share the same codes, since
                // SelectMapping returns a single index.
                EXPECT_EQ(SelectMapping(object, layer, codes), e) << object << layer << e;
            }
        }
}

}  // namespace
}  // namespace trevik
