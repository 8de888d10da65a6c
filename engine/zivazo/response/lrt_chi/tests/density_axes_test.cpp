// The turn of stored first-order densities to new magnetisation axes: the
// turn of one point's spin components, there and back, and the files of a
// pair with two sorts whose axes change differently.

#include "lrt_chi/density_axes.h"
#include "lrt_chi/stored_files_update.h"

#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace lrt_chi {
namespace {

using Components = std::array<cplx, 4>;

Components turned(const std::array<cplx, 16>& F, const Components& x) {
    Components y{};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) y[static_cast<std::size_t>(k)] += F[static_cast<std::size_t>(k + 4 * j)] * x[static_cast<std::size_t>(j)];
    return y;
}

TEST(DensityAxes, MomentAlongZTurnsOntoX) {
    const auto F = axis_turn({0, 0, 1}, {1, 0, 0});
    const double a = 0.3, b = 0.7, r2 = std::sqrt(2.0);
    const Components m = turned(F, {a, -a, 0.0, 0.0});
    EXPECT_LT(std::abs(m[0]), 1e-15);
    EXPECT_LT(std::abs(m[1]), 1e-15);
    EXPECT_LT(std::abs(m[2] - r2 * a), 1e-15);
    EXPECT_LT(std::abs(m[3] + r2 * a), 1e-15);
    const Components c = turned(F, {b, b, 0.0, 0.0});
    for (int k = 0; k < 4; ++k) EXPECT_LT(std::abs(c[static_cast<std::size_t>(k)] - Components{b, b, 0.0, 0.0}[static_cast<std::size_t>(k)]), 1e-15);
}

// There and back leaves every point as it was; the charge and the length of
// a real moment are kept on the way.
TEST(DensityAxes, ThereAndBackKeepsChargeAndMoment) {
    const std::array<double, 3> z{0, 0, 1}, u{0.3, -0.5, 0.81}, w{-0.6, 0.0, -0.2};
    for (const auto& [from, to] : {std::pair{z, u}, std::pair{u, w}, std::pair{w, z}}) {
        // n = 1.1, m = (0.2, −0.4, 0.3) as x(1,1), x(2,1), x(1,2), x(2,2).
        const double n = 1.1, mx = 0.2, my = -0.4, mz = 0.3, r2 = std::sqrt(2.0);
        const Components x{(n + mz) / 2, (n - mz) / 2, cplx(mx, my) / r2, -cplx(mx, -my) / r2};
        const Components y = turned(axis_turn(from, to), x);
        const Components back = turned(axis_turn(to, from), y);
        for (int k = 0; k < 4; ++k) EXPECT_LT(std::abs(back[static_cast<std::size_t>(k)] - x[static_cast<std::size_t>(k)]), 1e-14);
        EXPECT_LT(std::abs((y[0] + y[1]) - n), 1e-14);
        const double m2 = std::norm(y[0] - y[1]) + std::norm(y[2]) + std::norm(y[3]);
        EXPECT_NEAR(m2, mx * mx + my * my + mz * mz, 1e-14);
    }
}

class AxisFiles : public ::testing::Test {
protected:
    void SetUp() override {
        s_.natom = 2;
        s_.nsort = 2;
        s_.nspin = 2;
        s_.norbs = 2;
        s_.sort_of = {1, 2};
        s_.lmaxv = {1, 1};
        s_.lmaxb = {1, 1};
        s_.nrad = {6, 6};
        s_.rmesh = std::vector<std::vector<double>>(2, std::vector<double>(7));
        for (int i = 0; i <= 6; ++i) s_.rmesh[0][static_cast<std::size_t>(i)] = s_.rmesh[1][static_cast<std::size_t>(i)] = 0.3 * i;
        s_.nradmax = 6;
        s_.lmaxvmem = 1;
        s_.axmag = {{0, 0, 1}, {0, 0, 1}};
        w_.nplw = w_.nplwmem = 2;
        w_.gplw = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
        w_.nspin = 2;
        w_.norbs = 2;
        for (int d = 0; d < 3; ++d) w_.a[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = w_.b[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0;
        pair_.drofile = engine::testing::unique_temp_path("axdro");
        pair_.dpsfile = engine::testing::unique_temp_path("axdps");
        // Stored under z: a moment along z everywhere.
        DroFiles dro(DroLayout(s_, {{DroLayout::kMainUnit, pair_.drofile}}));
        dro.layout().q() = q_;
        dro.call(DroLayout::kMainUnit, ' ', ' ', 'A');
        dro.call(DroLayout::kMainUnit, 'I');
        for (char g : {'D', 'T', 'G'})
            for (int a = 1; a <= 2; ++a)
                for (int L = 1; L <= 4; ++L)
                    for (int r = 0; r <= 6; ++r) {
                        dro.layout().rad(g, r, L, a, 1, 1) = 0.5 + 0.1 * r;
                        dro.layout().rad(g, r, L, a, 2, 1) = 0.1 - 0.1 * r;
                    }
        dro.call(DroLayout::kMainUnit, 'W', 'A');
        DpsFiles dps(DpsLayout(w_, {{DpsLayout::kMainUnit, pair_.dpsfile}}));
        dps.call(DpsLayout::kMainUnit, ' ', ' ', 'A');
        dps.call(DpsLayout::kMainUnit, 'I');
        for (char g : {'D', 'T', 'G'})
            for (int i = 0; i <= 2; ++i) {
                dps.layout().at(g, i, 1, 1) = 0.8;
                dps.layout().at(g, i, 2, 1) = 0.2;
                dps.layout().at(g, i, 1, 2) = cplx(0.0, 0.1);
            }
        dps.call(DpsLayout::kMainUnit, 'W', 'A');
    }
    void TearDown() override {
        std::filesystem::remove(pair_.drofile);
        std::filesystem::remove(pair_.dpsfile);
    }
    SphereSizes s_;
    PlaneWaveSizes w_;
    AxisPair pair_;
    std::array<double, 3> q_{0.1, 0.0, 0.0};
};

TEST_F(AxisFiles, SortsTurnByTheirOwnAxesAndTheInterstitialKeepsItsCharge) {
    SphereSizes now = s_;
    now.axmag = {{1, 0, 0}, {0, 0, 1}};
    LRT_DROROT(2, now, w_, {pair_}, q_);
    DroFiles dro(DroLayout(now, {{DroLayout::kMainUnit, pair_.drofile}}));
    dro.layout().q() = q_;
    dro.call(DroLayout::kMainUnit, 'R', 'A', 'A');
    const double r2 = std::sqrt(2.0);
    for (char g : {'D', 'G'}) {
        // Sort 1 turned onto x: at r = 1, x(1,1) = 0.6 and x(2,1) = 0, so n = |m| = 0.6.
        const double n = 0.5 + 0.1 + 0.1 - 0.1, m = (0.5 + 0.1) - (0.1 - 0.1);
        EXPECT_LT(std::abs(dro.layout().rad(g, 1, 2, 1, 1, 1) - n / 2), 1e-14);
        EXPECT_LT(std::abs(dro.layout().rad(g, 1, 2, 1, 1, 2) - m / r2), 1e-14);
        EXPECT_LT(std::abs(dro.layout().rad(g, 1, 2, 1, 2, 2) + m / r2), 1e-14);
        // Sort 2 kept its axis.
        EXPECT_LT(std::abs(dro.layout().rad(g, 1, 2, 2, 1, 1) - 0.6), 1e-14);
        EXPECT_LT(std::abs(dro.layout().rad(g, 1, 2, 2, 1, 2)), 1e-14);
    }
    DpsFiles dps(DpsLayout(w_, {{DpsLayout::kMainUnit, pair_.dpsfile}}));
    dps.call(DpsLayout::kMainUnit, 'R', 'A', 'A');
    for (char g : {'D', 'T'}) {
        EXPECT_LT(std::abs(dps.layout().at(g, 1, 1, 1) - 0.5), 1e-15);
        EXPECT_LT(std::abs(dps.layout().at(g, 1, 2, 1) - 0.5), 1e-15);
        EXPECT_EQ(dps.layout().at(g, 1, 1, 2), cplx{});
    }
    EXPECT_EQ(dps.layout().at('G', 1, 1, 1), cplx(0.8));  // part G of the interstitial stays as read
    EXPECT_EQ(dps.layout().at('G', 1, 1, 2), cplx(0.0, 0.1));

    // The files now record the new axes: a second call changes nothing.
    const std::string before = engine::testing::read_file(pair_.drofile);
    LRT_DROROT(3, now, w_, {pair_}, q_);
    EXPECT_EQ(engine::testing::read_file(pair_.drofile), before);
}

// An update run carries the stored files onto its radial meshes first, and
// that write records the run's axes: the turn takes the axes read before it
// and gives what the turn of the files as stored gives (at the run's mesh
// points, the stored densities being straight lines in r); from the header
// alone it would find nothing to turn.
TEST_F(AxisFiles, UpdateTurnsFromTheAxesReadBeforeTheCarryingOntoTheRunsMesh) {
    SphereSizes now = s_;
    now.axmag = {{1, 0, 0}, {0, 0, 1}};
    for (auto& mesh : now.rmesh)
        for (int i = 0; i <= 6; ++i) mesh[static_cast<std::size_t>(i)] = 0.25 * i;
    DroFiles carried(DroLayout(now, {{DroLayout::kMainUnit, pair_.drofile}}));
    carried.layout().q() = q_;
    carried.call(DroLayout::kMainUnit, ' ', ' ', 'A');
    carried.call(DroLayout::kMainUnit, 'R', 'A');
    AxisPair pair = pair_;
    pair.stored_axes = carried.layout().axmag0();
    LRT_DROINIT(3, now, {&carried});
    const std::string unturned = engine::testing::read_file(pair_.drofile);
    LRT_DROROT(3, now, w_, {pair_}, q_);
    ASSERT_EQ(engine::testing::read_file(pair_.drofile), unturned) << "the header holds the run's axes";
    LRT_DROROT(3, now, w_, {pair}, q_);
    DroFiles dro(DroLayout(now, {{DroLayout::kMainUnit, pair_.drofile}}));
    dro.layout().q() = q_;
    dro.call(DroLayout::kMainUnit, 'R', 'A', 'A');
    const double r2 = std::sqrt(2.0);
    for (int i : {1, 4}) {
        // At r = 0.25 i the stored spin densities were 0.5 + r/3 and 0.1 - r/3.
        const double r = 0.25 * i, up = 0.5 + r / 3, down = 0.1 - r / 3, n = up + down, m = up - down;
        // Sort 1 turned from z onto x, sort 2 kept.
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 1, 1, 1) - n / 2), 1e-12) << i;
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 1, 2, 1) - n / 2), 1e-12) << i;
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 1, 1, 2) - m / r2), 1e-12) << i;
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 1, 2, 2) + m / r2), 1e-12) << i;
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 2, 1, 1) - up), 1e-12) << i;
        EXPECT_LT(std::abs(dro.layout().rad('D', i, 2, 2, 1, 2)), 1e-12) << i;
    }
}

TEST_F(AxisFiles, CollinearRunsFreshStartsAndInterpolatedStartsTouchNothing) {
    SphereSizes now = s_;
    now.axmag = {{1, 0, 0}, {1, 0, 0}};
    const std::string before = engine::testing::read_file(pair_.drofile);
    const AxisPair missing{0, 1, "/nonexistent/dro", "/nonexistent/dps"};
    for (int mode : {0, 1, 5}) LRT_DROROT(mode, now, w_, {pair_, missing}, q_);
    SphereSizes collinear = now;
    collinear.norbs = 1;
    LRT_DROROT(2, collinear, w_, {missing}, q_);
    EXPECT_EQ(engine::testing::read_file(pair_.drofile), before);
}

}  // namespace
}  // namespace lrt_chi
