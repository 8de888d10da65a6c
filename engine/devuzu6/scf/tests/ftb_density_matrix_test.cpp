// The density matrix of the band task on the simple cubic s band: the
// k-sum over the irreducible pairs, the pairs the group generates, the
// local occupations and the charge listing against the zone sum of
// simple_cubic_density_matrix.py beside this test, and the band energy,
// which for this model is also 6 t times the nearest-neighbour element.

#include "scf/ftb_density_matrix.h"
#include "scf/ftb_band_run.h"
#include "scf/ftb_energy.h"
#include "simple_cubic_site.h"

#include "engine/testing/run_until_stop.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;
namespace fs = std::filesystem;

constexpr double kT = -0.125;

class FtbDensityMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ftb_density_matrix_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        devuzu6::testing::simple_cubic_site(ini, rot, clusters, ctx, 0, 1, 1, (dir / "case.hop").string(), &group);
        ctx.print = [](std::string_view) {};
        std::ofstream(ctx.path) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Bnd1\n format = real\n fill = 1.0\n"
                                   " ntbs = 1\n<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 1\n! title\n"
                                   " X@1::1s{s} | X@1::1s{s} | 1,0,0 | "
                                << kT << " | 0.0\n";
        const auto r = run_until_stop([&] { older_READHOP(hop, ini, ctx); });
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        model = older_hopfile_model(hop, ini, tau, clusters);
        // The full 5^3 mesh: every point is its own, so the group's images
        // of each point run over the mesh once more.
        TbBandSettings s;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (int l = 0; l < 5; ++l) s.kmain.push_back({i / 5.0, j / 5.0, l / 5.0});
        s.vectors = dir / "case.ftbvec";
        pass = std::make_unique<TbBandPass>(s, model);
        pass->run();
    }
    void TearDown() override {
        pass.reset();
        fs::remove_all(dir);
    }

    fs::path dir;
    zivazo::IniSettings ini;
    OlderHopContext ctx;
    OlderHopModel hop;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    numkernels::SpaceGroup group;
    const std::vector<Vec3> tau{{0, 0, 0}};
    TbModel model;
    std::unique_ptr<TbBandPass> pass;
};

// Two electrons in every state below 0 (one spin channel), 2/125 each.
double occupied(const TbBandPass& p, int j, int k) { return p.energy(j, k, MESH_MAIN) < 0.0 ? 2.0 / 125.0 : 0.0; }

TEST_F(FtbDensityMatrix, SimpleCubicBandAgainstTheZoneSum) {
    auto d = ftb_density(model, tau, clusters, group, rot, {"for X     "});
    const StateWeight w = [&](int j, int k) { return occupied(*pass, j, k); };
    // A pass before this one leaves nothing behind: mode 0 starts anew.
    for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 1);
    for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 0);
    for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 1);
    std::ostringstream out;
    FTB_PREPARE(*d, out);

    DensityMatrix& dm = d->dm;
    EXPECT_NEAR(std::abs(dm.at(0, 0, 0, 0, 0, 0) - 0.912), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(dm.hub(0, 0, 0, 0, 0, 0) - 0.912), 0.0, 1e-12);
    // The six nearest neighbours: one summed, five made by the group.
    int neighbours = 0, summed = 0;
    for (int p = 1; p <= clusters.NENV[0]; ++p) {
        const auto& R = clusters.RENV[0][static_cast<std::size_t>(p)];
        if (std::abs(R[0] * R[0] + R[1] * R[1] + R[2] * R[2] - 1.0) > 1e-9) continue;
        ++neighbours;
        summed += clusters.IRRENV[0][static_cast<std::size_t>(p)] == 1;
        EXPECT_NEAR(std::abs(dm.at(0, 0, 0, p, 0, 0) - 0.335108350559987), 0.0, 1e-12) << "pair " << p;
    }
    EXPECT_EQ(neighbours, 6);
    EXPECT_EQ(summed, 1);
    EXPECT_EQ(out.str(), " Total valence charge true/found= 0.10000E+01   0.91200E+00\n"
                         "    Charge:              Moment:\n"
                         " ( 0.91200, 0.00000)  ( 0.00000, 0.00000)  for X     \n");

    // The band energy of the same weights, and the bond sum t D over the
    // six neighbours.
    const double band = FTB_BANDENER(*pass, w);
    EXPECT_NEAR(band, -0.251331262919990, 1e-12);
    EXPECT_NEAR(band, 6.0 * kT * dm.at(0, 0, 0, 1, 0, 0).real(), 1e-12);

    // The on-site block reaches the correlated shells' occupations.
    zivazo::hub::LocalSet dhub(1, 1, 1, 1);
    put_local_occupations(dm, dhub);
    EXPECT_NEAR(std::abs(dhub(0, 1, 1, 1) - 0.912), 0.0, 1e-12);
}

// The energy test compares with the previous call's total (0 before the
// first); a total that is not finite stops the run before it is printed.
TEST(FtbEnergy, ConvergesOnTheChangeOfTheTotalAndStopsOnANonFiniteOne) {
    zivazo::RunState run;
    TightBindingEnergy e(1e-7);
    const auto r1 = run_until_stop([&] { EXPECT_FALSE(e.FTB_ENERGY(run, -0.25, 0.01, 0.0)); });
    ASSERT_FALSE(r1.stopped) << r1.printed;
    EXPECT_NE(r1.printed.find(" *       TOTAL   ENERGY  =-0.24000000000000         *"), std::string::npos) << r1.printed;
    const auto r2 = run_until_stop([&] { EXPECT_TRUE(e.FTB_ENERGY(run, -0.25 + 5e-8, 0.01, 0.0)); });
    ASSERT_FALSE(r2.stopped) << r2.printed;
    const auto r3 = run_until_stop([&] { EXPECT_FALSE(e.FTB_ENERGY(run, -0.25 + 5e-7, 0.01, 0.0)); });
    ASSERT_FALSE(r3.stopped) << r3.printed;
    // Before the first call the previous total is 0.
    TightBindingEnergy first(1e-7);
    const auto r4 = run_until_stop([&] { EXPECT_TRUE(first.FTB_ENERGY(run, 5e-8, 0.0, 0.0)); });
    ASSERT_FALSE(r4.stopped) << r4.printed;
    const auto bad = run_until_stop([&] { (void)e.FTB_ENERGY(run, std::nan(""), 0.0, 0.0); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_NE(bad.printed.find("the total energy is not a finite number"), std::string::npos) << bad.printed;
    EXPECT_EQ(bad.printed.find("TOTAL   ENERGY"), std::string::npos) << bad.printed;
}

}  // namespace
}  // namespace devuzu6
