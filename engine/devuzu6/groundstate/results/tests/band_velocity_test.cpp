#include "cubic_mesh.h"
#include "engine/run_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "tb_fixture.h"
#include "tbbands/band_velocities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace devuzu6 {
namespace {

// plasma_frequency.py: <v_x^2> on the Fermi surface of the half-filled
// simple cubic band, a = 4 bohr, t = -0.125 Ry, and its plasma frequency.
constexpr double kExactV2 = 1.3365595964432662;
constexpr double kExactPlasma = 9.857077923187468;

// TTRVEL at E_F = 0: the velocity tensor of the tetrahedron sum tends to
// the Fermi-surface integral as the mesh grows, is isotropic, and has no
// off-diagonal part in a cubic zone without the group average.
TEST(OlderBandVelocities, PlasmaFrequencyOfTheSimpleCubicBand) {
    const double a = 4.0;
    double last_error = 1.0;
    for (int N : {8, 16}) {
        SCOPED_TRACE(N);
        const std::filesystem::path dir = engine::testing::unique_temp_path("results_vel");
        auto f = testing::simple_cubic(-0.125);
        TbBandSettings s;
        s.kmain = testing::cubic_points(N);
        s.vectors = (dir / "bands.vec").string();
        std::filesystem::create_directories(dir);
        TbBandPass pass(s, *f->model);
        pass.run();
        TbIntegration in;
        in.meshes = testing::cubic_meshes(N);
        in.meshes.lattice_constant = a;
        in.volume = a * a * a;
        tetrahedra::BandWeights w;
        const bands::TtrvelResult r = TTRVEL(0.0, 1, pass, in, w);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.v2t[i], r.v2t[0], 1e-6);
        EXPECT_NEAR(r.vvt[0][1], 0.0, 1e-6);  // the corner shifts of 1e-7 Ry
        const double error = std::abs(r.v2t[0] - kExactV2) / kExactV2;
        EXPECT_LT(error, last_error / 2.0);
        last_error = error;
        const double plasma = 13.6058 * std::sqrt(8.0 * std::numbers::pi * r.v2t[0] / in.volume);
        EXPECT_NEAR(plasma, kExactPlasma, 0.02 * kExactPlasma);
    }
    EXPECT_LT(last_error, 0.005);
}


// A mesh whose steps do not span the zone has tetrahedra of no volume: the
// integration ends through the orderly stop with the W=0 message.
TEST(OlderBandVelocities, FlatTetrahedraEndTheRunThroughTheOrderlyStop) {
    auto f = testing::simple_cubic(-0.125);
    TbBandSettings s;
    s.kmain = testing::cubic_points(2);
    s.vectors = engine::testing::unique_temp_path("results_vel_flat").string();
    TbBandPass pass(s, *f->model);
    pass.run();
    TbIntegration in;
    in.meshes = testing::cubic_meshes(2);
    in.meshes.coarse.step[2] = {0.5, 0.5, 0.0};
    in.meshes.fine = in.meshes.coarse;
    tetrahedra::BandWeights w;
    try {
        TTRVEL(0.0, 1, pass, in, w);
        ADD_FAILURE() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
        EXPECT_NE(stop.message().find("W=0"), std::string::npos) << stop.message();
    }
}

}  // namespace
}  // namespace devuzu6
