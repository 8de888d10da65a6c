#include "flex/flx_transfer.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace flex {
namespace {

// A 4 x 4 x 4 simple-cubic mesh (steps 1/4) reduced by the inversion:
// every node is represented by the smaller of itself and its image, and
// element 2 (the inversion) carries the representative onto the other.
struct InversionMesh {
    std::vector<int> point, element;
    std::vector<Vec3> kpoints;
    std::vector<std::array<int, 3>> reps;
    TransferMesh mesh;
    InversionMesh() {
        for (int i3 = 0; i3 < 4; ++i3)
            for (int i2 = 0; i2 < 4; ++i2)
                for (int i1 = 0; i1 < 4; ++i1) {
                    const std::array<int, 3> m{i1, i2, i3}, im{(4 - i1) % 4, (4 - i2) % 4, (4 - i3) % 4};
                    const auto rep = std::min(m, im);
                    auto at = std::find(reps.begin(), reps.end(), rep);
                    if (at == reps.end()) {
                        reps.push_back(rep);
                        kpoints.push_back({rep[0] / 4.0, rep[1] / 4.0, rep[2] / 4.0});
                        at = reps.end() - 1;
                    }
                    point.push_back(int(at - reps.begin()) + 1);
                    element.push_back(m == rep ? 1 : 2);
                }
        mesh.ndiv = {4, 4, 4};
        mesh.to_grid = {{{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}};
        mesh.point = point;
        mesh.element = element;
        mesh.kpoints = kpoints;
        mesh.rotate_inverse = [](const Vec3& k, int g) { return g == 1 ? k : Vec3{-k[0], -k[1], -k[2]}; };
    }
};

TEST(FlxTransfer, NodesOfTheMomentumTransfer) {
    InversionMesh im;
    struct Case {
        Vec3 q, kprime;
        std::array<int, 3> node;
        Vec3 v;  // the point as generated from its representative
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // -1 wraps to N - 1; the node is the inversion image of (1, 0, 0).
        {{0, 0, 0}, {0.25, 0, 0}, {3, 0, 0}, {-0.25, 0, 0}},
        // -N wraps to 0, and a whole reciprocal vector is dropped.
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // Its own representative: v is q - k itself.
        {{0.5, 0.25, 0.75}, {0, 0, 0}, {2, 1, 3}, {0.5, 0.25, 0.75}},
        {{0.5, 0.5, 0.5}, {-0.25, 0.75, 0}, {3, 3, 2}, {-0.25, -0.25, -0.5}},
        // Within 0.001 of the grid in grid units.
        {{0.00009 / 4 * 10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TransferPoint t = locate_transfer(c.q, c.kprime, im.mesh);
        EXPECT_EQ(t.node, c.node);
        const std::size_t at = std::size_t(c.node[0] + 4 * (c.node[1] + 4 * c.node[2]));
        EXPECT_EQ(t.point, im.point[at]);
        EXPECT_EQ(t.element, im.element[at]);
        for (int x = 0; x < 3; ++x) EXPECT_DOUBLE_EQ(t.v[std::size_t(x)], c.v[std::size_t(x)]) << x;
    }
}

TEST(FlxTransfer, OffTheGridOrInconsistentTablesStop) {
    InversionMesh im;
    const auto off = engine::testing::run_until_stop([&] { locate_transfer({0.0011 / 4, 0, 0}, {0, 0, 0}, im.mesh); });
    EXPECT_TRUE(off.stopped);
    EXPECT_EQ(off.message, "<FLX_FLXINT>:: K-POINT IS NOT ON GRID");

    // Node (3, 0, 0) claimed by its representative with the identity.
    im.element[3] = 1;
    const auto bad = engine::testing::run_until_stop([&] { locate_transfer({0, 0, 0}, {0.25, 0, 0}, im.mesh); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_EQ(bad.message, "<FLX_FLXINT>:: Error in k-points");
    ASSERT_EQ(bad.lines().size(), 1u);
    EXPECT_EQ(bad.lines()[0], " <FLX_FLXINT>:: Error in k-points:           1           0           0           3           0           0");

    im.element[3] = 0;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { locate_transfer({0, 0, 0}, {0.25, 0, 0}, im.mesh); }).stopped);
}

}  // namespace
}  // namespace flex
