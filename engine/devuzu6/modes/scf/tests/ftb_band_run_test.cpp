// The model the tight-binding band task takes from the older HOPFILE: the
// arrays as the older reader leaves them, turned into the Bloch matrices of
// the band pass, and tables that do not fit the run refused.

#include "scf/ftb_band_run.h"
#include "simple_cubic_site.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;
namespace fs = std::filesystem;

// One atom with one s orbital on a simple cubic lattice of edge 1, both
// spins and the spin-flip block, its 48 operations and the cluster of its
// six nearest neighbours; HOPFILE read by the older reader.
class OlderHopfileModel : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("older_hopfile_model_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        devuzu6::testing::simple_cubic_site(ini, rot, clusters, ctx, 0, 2, 2, (dir / "case.hop").string());
        ctx.print = [](std::string_view) {};
    }
    void TearDown() override { fs::remove_all(dir); }

    // HOPFILE with the on-site energy e0 of both spins, the hopping t along
    // +x between equal spins and the spin-flip hopping v from up to down.
    void read(double e0, double t, const std::string& v) {
        std::ofstream(ctx.path) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n format = complex\n fill = 1.0\n ntbs = 1\n"
                                   "<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 3\n! title\n"
                                   " X@1::1s{s} | X@1::1s{s} | 0,0,0 | ("
                                << e0 << ",0) | (1,0)\n X@1::1s{s} | X@1::1s{s} | 1,0,0 | (" << t
                                << ",0) | (0,0)\n X@1-up::1s{s} | X@1-dn::1s{s} | 1,0,0 | " << v << " | (0,0)\n";
        const auto r = run_until_stop([&] { older_READHOP(hop, ini, ctx); });
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
    }

    fs::path dir;
    zivazo::IniSettings ini;
    OlderHopContext ctx;
    OlderHopModel hop;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    const std::vector<Vec3> tau{{0, 0, 0}};
};

// The Bloch matrices at k (units 2 pi / a), rows and columns orbital + n (spin - 1):
// H(up, up) = H(dn, dn) = e0 + 2t cos, the spin-flip element H(up, dn) =
// 2v cos of the line from up to down, and its conjugate at H(dn, up).  A
// spin-flip block taken by the row spin instead would put conj v at
// H(up, dn).  A spin flip on a bond is a field on the spin that the cubic
// group with its spin rotations does not keep: the identity alone leaves
// the lines on their bond, +x and its reverse -x (cos = cos 2 pi k_x).
TEST_F(OlderHopfileModel, BlochMatricesCarryTheSpinFlipHoppingOfTheLine) {
    ASSERT_EQ(ctx.rotation[0], 1);
    ctx.rotation.resize(1);
    ctx.igatom.resize(1);
    read(0.2, -0.125, "(0.03,0.04)");
    const TbModel m = older_hopfile_model(hop, ini, tau, clusters);
    ASSERT_EQ(m.n(), 1);
    EXPECT_DOUBLE_EQ(m.fill, 1.0);
    TbBandSettings s;
    s.nspin = 2;
    s.norbs = 2;
    const cplx v{0.03, 0.04};
    for (const Vec3& k : {Vec3{0, 0, 0}, Vec3{0.1, 0, 0}, Vec3{0.15, 0.3, -0.05}, Vec3{0.5, 0.5, 0.5}}) {
        s.kmain = {k};
        TbBandPass pass(s, m);
        pass.FTBSTR(1, MESH_MAIN);
        const double c = std::cos(2.0 * std::numbers::pi * k[0]);
        const std::string where = std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2]);
        EXPECT_NEAR(std::abs(pass.h(1, 1) - (0.2 - 0.25 * c)), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.h(2, 2) - (0.2 - 0.25 * c)), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.h(1, 2) - 2.0 * c * v), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.h(2, 1) - 2.0 * c * std::conj(v)), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.o(1, 1) - 1.0), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.o(2, 2) - 1.0), 0.0, 1e-12) << where;
        EXPECT_NEAR(std::abs(pass.o(1, 2)), 0.0, 1e-12) << where;
    }
}

// Tables read for other settings or other clusters would be addressed out
// of place by the bond sums: they stop the band task.
TEST_F(OlderHopfileModel, TablesThatDoNotFitTheRunAreRefused) {
    read(0.0, -0.125, "(0,0)");
    struct Case {
        const char* what;
        std::function<void(zivazo::IniSettings&, lattice::ClusterTables&, std::vector<Vec3>&)> change;
    };
    const Case cases[] = {
        {"larger basis shells", [](zivazo::IniSettings& i, lattice::ClusterTables&, std::vector<Vec3>&) { i.sorts[0].lmaxb = 1; }},
        {"one spin", [](zivazo::IniSettings& i, lattice::ClusterTables&, std::vector<Vec3>&) { i.nspin = 1; }},
        {"no spin-flip block", [](zivazo::IniSettings& i, lattice::ClusterTables&, std::vector<Vec3>&) { i.norbs = 1; }},
        {"a larger cluster", [](zivazo::IniSettings&, lattice::ClusterTables& c, std::vector<Vec3>&) { ++c.NENVMAX; }},
        {"two atoms", [](zivazo::IniSettings& i, lattice::ClusterTables&, std::vector<Vec3>& t) {
             i.natom = 2;
             i.is = {1, 1};
             t.push_back({0.5, 0.5, 0.5});
         }},
    };
    for (const Case& c : cases) {
        zivazo::IniSettings i = ini;
        lattice::ClusterTables env = clusters;
        std::vector<Vec3> t = tau;
        c.change(i, env, t);
        const auto r = run_until_stop([&] { (void)older_hopfile_model(hop, i, t, env); });
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE(r.printed.find("The hopping tables read from HOPFILE do not fit"), std::string::npos) << c.what << r.printed;
    }
    const auto r = run_until_stop([&] { (void)older_hopfile_model(hop, ini, tau, clusters); });
    EXPECT_FALSE(r.stopped) << r.printed;
}

}  // namespace
}  // namespace devuzu6
