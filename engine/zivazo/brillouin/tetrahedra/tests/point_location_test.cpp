// Point location in a tetrahedron mesh of a non-orthogonal lattice: the
// weights reproduce the point, periodic images agree, points on grid points,
// planes and the far edge of a period, and the stops.
#include "tetrahedra/point_location.h"

#include "cubic_mesh.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tetrahedra {
namespace {

// Reciprocal vectors of an fcc lattice; T1 the unfolded grid-point index,
// T2 that index plus 1000.
struct Fixture {
    std::vector<int> t1, t2;
    ReciprocalGrid grid;
    Fixture() {
        grid.b = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
        grid.generators = grid.b;
        grid.n = {3, 4, 2};
        grid.corners = testing::diagonal_corners();
        for (int i = 0; i < 4 * 5 * 3; ++i) {
            t1.push_back(i);
            t2.push_back(i + 1000);
        }
        grid.t1 = t1;
        grid.t2 = t2;
    }
    Vec3 position(int index) const {
        const int i1 = index % 4, i2 = (index / 4) % 5, i3 = index / 20;
        Vec3 k{};
        for (int x = 0; x < 3; ++x) k[x] = i1 * grid.b[0][x] / 3 + i2 * grid.b[1][x] / 4 + i3 * grid.b[2][x] / 2;
        return k;
    }
    Vec3 at(double f1, double f2, double f3) const {
        Vec3 k{};
        for (int x = 0; x < 3; ++x) k[x] = f1 * grid.b[0][x] + f2 * grid.b[1][x] + f3 * grid.b[2][x];
        return k;
    }
};

TEST(PointLocation, WeightsReproduceTheFoldedPoint) {
    Fixture f;
    const double fractions[][3] = {{0.1, 0.2, 0.3}, {0.95, 0.6, 0.05}, {0.5, 0.5, 0.5}, {0.33, 0.01, 0.74}};
    for (const auto& fr : fractions) {
        const Vec3 p = f.at(fr[0], fr[1], fr[2]);
        const auto r = TTR_INTPNT(p, f.grid);
        Vec3 back{};
        double sum = 0;
        for (int m = 0; m < 4; ++m) {
            const Vec3 k = f.position(r.c1[m]);
            for (int x = 0; x < 3; ++x) back[x] += r.w[m] * k[x];
            sum += r.w[m];
            EXPECT_EQ(r.c2[m], r.c1[m] + 1000);
            EXPECT_GE(r.w[m], 0.0);
            for (int x = 0; x < 3; ++x) EXPECT_NEAR(r.node[m][x], k[x], 1e-12);  // the corner's own node
        }
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(r.folded[x], p[x], 1e-12);
        EXPECT_NEAR(sum, 1.0, 1e-14);
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(back[x], p[x], 1e-12) << fr[0];
        // Whole periods in either direction change nothing.
        for (const auto& shift : {f.at(1, 0, 0), f.at(-2, 3, 1), f.at(0, 0, -5)}) {
            Vec3 q = p;
            for (int x = 0; x < 3; ++x) q[x] += shift[x];
            const auto s = TTR_INTPNT(q, f.grid);
            EXPECT_EQ(s.c1, r.c1);
            for (int m = 0; m < 4; ++m) EXPECT_NEAR(s.w[m], r.w[m], 1e-10);
            // The same nodes, and the point folded back by the whole periods.
            for (int x = 0; x < 3; ++x) {
                EXPECT_NEAR(s.folded[x], r.folded[x], 1e-10);
                for (int m = 0; m < 4; ++m) EXPECT_NEAR(s.node[m][x], r.node[m][x], 1e-10);
            }
        }
    }
}

TEST(PointLocation, GridPointsPlanesAndTheEdgeOfAPeriod) {
    Fixture f;
    // On a grid point: weight 1 there.
    auto r = TTR_INTPNT(f.at(2.0 / 3, 0.25, 0.5), f.grid);
    int ones = 0;
    for (int m = 0; m < 4; ++m)
        if (r.w[m] == 1.0) {
            ++ones;
            EXPECT_EQ(r.c1[m], 2 + 4 * 1 + 20 * 1);
        } else {
            EXPECT_EQ(r.w[m], 0.0);
        }
    EXPECT_EQ(ones, 1);
    // A coordinate within 1e-5 of the plane 0 lies on it.
    const auto on = TTR_INTPNT(f.at(0.3, 0.2, 0.0), f.grid), near = TTR_INTPNT(f.at(0.3, 0.2, 1e-6), f.grid);
    EXPECT_EQ(on.c1, near.c1);
    for (int m = 0; m < 4; ++m) EXPECT_NEAR(on.w[m], near.w[m], 1e-14);
    // Just below a whole period: the periodic image at 0, not a stop.
    r = TTR_INTPNT(f.at(1 - 1e-8, 0.0, 0.0), f.grid);
    const auto origin = TTR_INTPNT(f.at(0, 0, 0), f.grid);
    EXPECT_EQ(r.c1, origin.c1);
    EXPECT_EQ(r.w, origin.w);
}

TEST(PointLocation, Stops) {
    Fixture f;
    f.grid.generators[1][2] += 2e-6;
    auto s = engine::testing::run_until_stop([&] { TTR_INTPNT({0.1, 0.1, 0.1}, f.grid); });
    EXPECT_EQ(s.message, "TTR_INTPNT ONLY WORKS FOR BZ=RECIPROCAL LATTICE");
    Fixture g;
    s = engine::testing::run_until_stop(
        [&] { TTR_INTPNT({std::numeric_limits<double>::quiet_NaN(), 0.1, 0.1}, g.grid); });
    EXPECT_EQ(s.message, "<TTR_INTPNT> :: Error in algorithm");
    ASSERT_GE(s.lines().size(), 3u);
    EXPECT_EQ(s.lines()[0], "Wrong reduction to first BZ:");
    EXPECT_EQ(s.lines()[1].substr(0, 15), "Original point:");
    EXPECT_EQ(s.lines()[2].substr(0, 16), "Reduced  point: ");
    // A corner table that does not fill the cell leaves points outside
    // every tetrahedron; a flat tetrahedron has no coordinates.
    Fixture h;
    for (auto& tet : h.grid.corners) tet = h.grid.corners[0];
    s = engine::testing::run_until_stop([&] { TTR_INTPNT(h.at(0.02, 0.2, 0.4), h.grid); });
    EXPECT_EQ(s.message, "<TTR_INTPNT>:: ERROR IN FINDING TETRAHEDRON");
    s = engine::testing::run_until_stop(
        [] { TTR_INTPNT_QTTR({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, {0.2, 0.2, 0.0}); });
    EXPECT_EQ(s.message, "<TTR_INTPNT_QTTR>:: SIMQ FAILS");
}

TEST(PointLocation, MembershipNamesTheSmallestCornerSet) {
    const std::array<Vec3, 4> k{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    struct Case {
        Vec3 p;
        bool found;
        std::array<int, 4> active;
    };
    const Case cases[] = {
        {{1, 0, 0}, true, {0, 1, 0, 0}},
        {{0.5, 0, 0.5}, true, {0, 1, 0, 1}},
        {{1.0 / 3, 1.0 / 3, 1.0 / 3}, true, {0, 1, 1, 1}},
        {{0.25, 0.25, 0.25}, true, {1, 1, 1, 1}},
        {{0.6, 0.6, 0.1}, false, {0, 0, 0, 0}},
        {{0, 0, 0}, true, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto m = TTR_INTPNT_QTTR(k, c.p);
        EXPECT_EQ(m.found, c.found) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        if (c.found) {
            EXPECT_EQ(m.active, c.active) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        }
    }
}

}  // namespace
}  // namespace tetrahedra
