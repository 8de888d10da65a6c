#include "tb_fixture.h"
#include "tbbands/tb_band_pass.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace devuzu6 {
namespace {

using testing::ModelFixture;
using testing::Site;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

TbBandSettings one_point(int nspin, int norbs, const Vec3& k, const Vec3& shift = {}) {
    TbBandSettings s;
    s.nspin = nspin;
    s.norbs = norbs;
    s.kmain = {k};
    s.kshift = shift;
    s.vectors = engine::testing::unique_temp_path("tbbands_bloch.vec").string();
    return s;
}

// The simple cubic band 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz) at points
// of the zone, the k-shift added to the listed point; with two spins and
// one block the spin blocks stay uncoupled and equal.
TEST(TightBindingBlochMatrices, SimpleCubicBandAndUncoupledSpins) {
    const double t = -0.125;
    struct Case {
        Vec3 k, shift;
    };
    for (const Case& c : {Case{{0, 0, 0}, {}}, Case{{0.5, 0.5, 0.5}, {}}, Case{{0.1, 0.2, 0.3}, {}},
                          Case{{0.1, 0.0, 0.3}, {0.0, 0.2, 0.0}}}) {
        for (int nspin : {1, 2}) {
            auto f = testing::simple_cubic(t, nspin, 0.3);
            TbBandPass pass(one_point(nspin, 1, c.k, c.shift), *f->model);
            pass.FTBSTR(1, MESH_MAIN);
            Vec3 k{};
            for (int i = 0; i < 3; ++i) k[i] = c.k[i] + c.shift[i];
            const double e = 0.3 + 2 * t * (std::cos(kTwoPi * k[0]) + std::cos(kTwoPi * k[1]) + std::cos(kTwoPi * k[2]));
            for (int s = 1; s <= nspin; ++s) {
                EXPECT_NEAR(pass.h(s, s).real(), e, 1e-14);
                EXPECT_NEAR(pass.h(s, s).imag(), 0.0, 1e-14);
                EXPECT_NEAR(std::abs(pass.o(s, s) - 1.0), 0.0, 1e-14);
            }
            if (nspin == 2) {
                EXPECT_EQ(pass.h(1, 2), cplx{});
                EXPECT_EQ(pass.h(2, 1), cplx{});
                EXPECT_EQ(pass.o(1, 2), cplx{});
            }
        }
    }
}

// With two blocks the spin-off-diagonal TMAT and SMAT entries of row spin 1
// come from table spin 2 and those of row spin 2 from table spin 1, while
// PMAT is taken with the row spin.
TEST(TightBindingBlochMatrices, SpinOffDiagonalBlockTakesTheColumnSpinOfTmatAndTheRowSpinOfPmat) {
    ModelFixture f(2, 2, {{0, 0, 0}}, {{{1, {0, 0, 0}}}});
    f.t(1, 0, 1, 2) = {0.1, 0.01};
    f.t(1, 0, 2, 2) = {0.2, 0.02};
    f.s(1, 0, 1, 2) = 0.3;
    f.s(1, 0, 2, 2) = 0.4;
    f.p(1, 0, 1, 2) = 1.0;
    f.p(1, 0, 2, 2) = 2.0;
    f.t(1, 0, 1, 1) = -1.0;
    f.t(1, 0, 2, 1) = -2.0;
    f.p(1, 0, 2, 1) = 5.0;
    TbBandPass pass(one_point(2, 2, {0.25, 0, 0}), *f.model);
    pass.FTBSTR(1, MESH_MAIN);
    EXPECT_EQ(pass.h(1, 2), cplx(0.2, 0.02));
    EXPECT_EQ(pass.h(2, 1), cplx(0.1, 0.01));
    EXPECT_EQ(pass.o(1, 2), cplx(0.4));
    EXPECT_EQ(pass.o(2, 1), cplx(0.3));
    EXPECT_EQ(pass.h(1, 1), cplx(-1.0));
    EXPECT_EQ(pass.h(2, 2), cplx(-2.0));
    pass.FTB_ADDPMAT(1, MESH_MAIN);
    EXPECT_EQ(pass.h(1, 2), cplx(1.2, 0.02));
    EXPECT_EQ(pass.h(2, 1), cplx(2.1, 0.01));
    EXPECT_EQ(pass.h(2, 2), cplx(3.0));
    EXPECT_EQ(pass.o(2, 2), cplx{});
}

// Two atoms of a chain along x, tau = 0 and 0.3: the bond phase takes the
// positions, exp(i 2 pi k (tau_a - tau_b + t)); an atom outside the basis
// adds nothing as centre or as neighbour.
TEST(TightBindingBlochMatrices, BondPhaseCarriesTheAtomPositions) {
    const std::vector<Vec3> tau{{0, 0, 0}, {0.3, 0, 0}};
    ModelFixture f(1, 1, tau, {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}}, {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}});
    f.t(1, 1) = 0.5;
    f.t(1, 2) = 0.25;
    f.t(2, 1) = 0.5;
    f.t(2, 2) = 0.25;
    const double k = 0.17;
    TbBandPass pass(one_point(1, 1, {k, 0, 0}), *f.model);
    pass.FTBSTR(1, MESH_MAIN);
    const cplx h12 = 0.5 * std::polar(1.0, kTwoPi * k * -0.3) + 0.25 * std::polar(1.0, kTwoPi * k * -1.3);
    EXPECT_NEAR(std::abs(pass.h(1, 2) - h12), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(pass.h(2, 1) - std::conj(h12)), 0.0, 1e-15);

    f.model->basis.state[1][0] = 0;  // atom 2 leaves the basis
    f.model->basis.ntbs = 1;
    f.rebuild(tau);
    TbBandPass alone(one_point(1, 1, {k, 0, 0}), *f.model);
    alone.FTBSTR(1, MESH_MAIN);
    ASSERT_EQ(alone.order(), 1);
    EXPECT_EQ(alone.h(1, 1), cplx{});
}

}  // namespace
}  // namespace devuzu6
