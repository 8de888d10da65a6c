#include <gtest/gtest.h>

#include "cubic_mesh.h"
#include "engine/testing/run_until_stop.h"
#include "tetrahedra/phonon_integration.h"

#include <cmath>
#include <vector>

namespace {

using namespace tetrahedra;
using tetrahedra::testing::cubic_grid;
using tetrahedra::testing::diagonal_corners;
using tetrahedra::testing::fractional;
using tetrahedra::testing::sc_s_band;

// Three branches of one atom on a 6^3 mesh: a dispersive one from 0 to 6,
// symmetric about its middle, and two equal flat ones above it.
struct Modes {
    TetraGrid grid = cubic_grid(6);
    std::vector<double> omega;
    BandWeights weights;
    Modes() {
        for (int p = 1; p <= grid.points; ++p) {
            omega.push_back(3.0 + sc_s_band(fractional(p, 6)));  // 0 .. 6
            omega.push_back(6.5);
            omega.push_back(6.5);
        }
        weights.resize(3, grid.points);
    }
    LevelCount at(double E, int bzint = 1, int flag = 1) {
        return TTRINT(E, flag, grid, diagonal_corners(), bzint, {3, omega}, weights);
    }
    double weight_sum(bool dos) const {
        double s = 0;
        for (int j = 1; j <= weights.points; ++j)
            for (int m = 1; m <= 3; ++m) s += dos ? weights.dos(m, j) : weights.tos(m, j);
        return s;
    }
};

TEST(PhononTtrint, CountsModesOncePerState) {
    Modes m;
    struct Case {
        double E, tos;
    };
    // Above every frequency all 3 NATOM modes are counted; at the middle of
    // the dispersive branch half of it (the branch is symmetric about 3 on
    // this mesh); between the branches exactly the dispersive one.
    const Case cases[] = {{-1.0, 0.0}, {3.0, 0.5}, {6.49, 1.0}, {6.51, 3.0}, {7.0, 3.0}};
    for (const Case& c : cases) {
        const LevelCount n = m.at(c.E);
        EXPECT_NEAR(n.tos, c.tos, 1e-7) << c.E;
        EXPECT_NEAR(m.weight_sum(false), n.tos, 1e-12) << c.E;
        EXPECT_NEAR(m.weight_sum(true), n.dos, 1e-12) << c.E;
    }
}

TEST(PhononTtrint, DensityIntegratesToTheCount) {
    Modes m;
    // Trapezoid rule over the dispersive branch alone (below the flat ones).
    const int n = 640;
    const double lo = -0.1, hi = 6.3;
    double integral = 0;
    for (int i = 0; i <= n; ++i) {
        const double E = lo + (hi - lo) * i / n;
        integral += (i == 0 || i == n ? 0.5 : 1.0) * m.at(E, 0).dos * (hi - lo) / n;
    }
    EXPECT_NEAR(integral, 1.0, 1e-3);
}

TEST(PhononTtrint, DegenerateModesShareTheirWeightsAndTheLineIsWritten) {
    Modes m;
    const auto s = engine::testing::run_until_stop([&] { m.at(6.5, 0, 0); });
    ASSERT_FALSE(s.stopped);
    ASSERT_EQ(s.lines().size(), 1u) << s.printed;
    EXPECT_EQ(s.lines()[0].substr(0, 15), " OMG,TOS,DOS== ");
    for (int j = 1; j <= m.weights.points; ++j) {
        EXPECT_EQ(m.weights.tos(2, j), m.weights.tos(3, j));
        EXPECT_EQ(m.weights.dos(2, j), m.weights.dos(3, j));
    }
}

}  // namespace
