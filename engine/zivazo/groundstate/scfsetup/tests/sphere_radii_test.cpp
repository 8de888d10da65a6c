// Muffin-tin and atomic-sphere radii from superposed free-atom potentials.

#include "engine/testing/unique_temp_path.h"
#include "scfsetup/atomic_data.h"
#include "scfsetup/sphere_radii.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;
constexpr double PI = std::numbers::pi;

class SphereRadiiTest : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("scfsetup_radii_test");
    void SetUp() override {
        std::filesystem::create_directories(dir);
        // A neutral exponential atom of charge 29 (den.cu).
        const auto mesh = MAKESMT_ATMESH();
        std::ofstream f(dir / "den.cu");
        f << " model copper\n 0 0 421\n";
        for (int i = 1; i <= NRADAT; ++i)
            f << " " << 29.0 * 8.0 / (8.0 * PI) * std::exp(-2.0 * mesh.RATOM[static_cast<std::size_t>(i)]) << "\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    RadiiInput monatomic(const lattice::Mat3& a, double par) {
        RadiiInput in;
        in.nsort = 1;
        in.is = {1};
        in.znuc = {29.0};
        in.name = {"Cu        "};
        in.smts = {0.0};
        in.par = par;
        in.tran = a;
        in.tau = {{0, 0, 0}};
        in.vcell = std::abs(lattice::dot(a[0], lattice::cross(a[1], a[2]))) * par * par * par;
        in.den_prefix = (dir / "den.").string();
        return in;
    }
};

const lattice::Mat3 FCC{{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};
const lattice::Mat3 BCC{{{-.5, .5, .5}, {.5, -.5, .5}, {.5, .5, -.5}}};

TEST_F(SphereRadiiTest, MonatomicSpheresTouchAndAtomicSpheresFillTheCell) {
    struct Case {
        const char* name;
        lattice::Mat3 a;
        double par, nearest;
    } cases[] = {{"fcc", FCC, 6.8, 6.8 / std::sqrt(2.0)}, {"bcc", BCC, 5.4, 5.4 * std::sqrt(3.0) / 2.0}};
    for (const auto& c : cases) {
        CapturedOutput out;
        const auto in = monatomic(c.a, c.par);
        const auto r = MAKESMT(in);
        EXPECT_NEAR(r.RH[0], c.nearest / 2.0, 1e-12) << c.name;
        EXPECT_NEAR(r.RB[0], c.nearest / 2.0, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(r.SMT[0], cut_to_printed_precision(c.nearest / 2.0)) << c.name;
        EXPECT_TRUE(r.SMT_AUTO);
        const double ws = std::cbrt(3.0 * in.vcell / (4.0 * PI));
        EXPECT_NEAR(r.SASA[0], ws, 1e-11) << c.name;
        EXPECT_NEAR(r.RWS, ws, 1e-11) << c.name;
        EXPECT_EQ(out.lines_containing(" MT-sphere from INIFILE is not known! See below:"), 1);
    }
}

TEST_F(SphereRadiiTest, GivenRadiusIsKeptAndAsaOverlapIsBounded) {
    auto in = monatomic(FCC, 6.8);
    in.smts = {2.2};
    {
        CapturedOutput out;
        const auto r = MAKESMT(in);
        EXPECT_EQ(r.SMT[0], 2.2);
        EXPECT_FALSE(r.SMT_AUTO);
        EXPECT_EQ(out.lines_containing(" MT-sphere read from input  INIFILE =   2.200000    "), 1);
    }
    in.method = 1;
    in.ovrl = 1.05;  // less than the overlap that fills the cell
    CapturedOutput out;
    const auto r = MAKESMT(in);
    EXPECT_NEAR(r.SMT[0], 1.05 * 2.2, 1e-12);
    EXPECT_GT(r.SASA[0], r.SMT[0]);
    EXPECT_EQ(out.lines_containing(" All MT-spheres are reset to overlapped spheres!"), 1);
}

// The impurity method takes Wigner-Seitz spheres for the sorts with atoms; a
// sort without atoms keeps what the settings gave it.  With computed radii
// such a sort needs one given: its 0 would be a sphere too small.
TEST_F(SphereRadiiTest, ImpurityMethodUsesWignerSeitzSpheresAndSortsWithoutAtomsKeepTheirRadii) {
    auto in = monatomic(BCC, 5.4);
    in.method = 3;
    {
        CapturedOutput out;
        const auto r = MAKESMT(in);
        EXPECT_EQ(r.SMT[0], r.RWS);
        EXPECT_EQ(r.SASA[0], r.RWS);
        EXPECT_EQ(r.SMTS[0], r.RWS);
    }
    in.nsort = 2;
    in.znuc.push_back(29.0);  // the model atom's data, read for every sort
    in.name.push_back("Cu2       ");
    in.smts.push_back(1.5);
    {
        CapturedOutput out;
        const auto r = MAKESMT(in);
        EXPECT_EQ(r.SMT[0], r.RWS);
        EXPECT_EQ(r.SMTS[1], 1.5);
        EXPECT_EQ(r.SMT[1], 0.0);
    }
    in.method = 2;
    {
        CapturedOutput out;
        const auto r = MAKESMT(in);
        EXPECT_EQ(r.SMT[1], 1.5);
        EXPECT_TRUE(r.SMT_AUTO);
    }
    in.smts[1] = 0.0;
    const auto stop = run_until_stop([&] { MAKESMT(in); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("MT-sphere is found to be too small"), std::string::npos) << stop.printed;
}

// Rock salt with given radii: nearest pairs at a/2 = 5.04 a.u.  Plane waves
// stop when a pair overlaps by more than 2.5 % of its distance, naming
// both atoms, the overlap, the radii and the distance, and warn beyond a
// thousandth; atomic spheres overlap by design.
TEST_F(SphereRadiiTest, OverlappingSpheresStopThePlaneWaveMethodNamingThePair) {
    auto in = monatomic(FCC, 10.08);
    in.nsort = 2;
    in.is = {1, 2};
    in.znuc.push_back(29.0);
    in.name = {"Na        ", "Cl        "};
    in.tau.push_back({0.5, 0.0, 0.0});
    const std::string pair = "The muffin-tin spheres of atom 1 (Na) and atom 2 (Cl) overlap by";
    struct Case {
        double r2;
        int method;
        bool stops, warns;
        const char* overlap;
    } cases[] = {
        {2.74, 2, false, false, ""},                        // touching
        {2.744, 2, false, false, ""},                       // 0.004 a.u.
        {2.77, 2, false, true, "  0.0300 a.u.:"},         // 0.6 %: a frozen displacement
        {2.84, 2, false, true, "  0.1000 a.u.:"},         // 2 %
        {2.9, 2, true, false, "  0.1600 a.u.:"},          // 3 %
        {2.9, 1, false, false, ""},                         // atomic spheres
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r2) + " method " + std::to_string(c.method));
        in.smts = {2.3, c.r2};
        in.method = c.method;
        const auto stop = run_until_stop([&] { MAKESMT(in); });
        EXPECT_EQ(stop.stopped, c.stops) << stop.printed;
        const std::string told = stop.printed + stop.message;
        EXPECT_EQ(told.find(pair + c.overlap) != std::string::npos, c.stops || c.warns) << told;
        EXPECT_EQ(told.find("Warning from <MAKESMT>:") != std::string::npos, c.warns) << told;
        if (c.stops) {
            EXPECT_NE(told.find("radii  2.3000 and  2.9000 a.u. at a distance of  5.0400 a.u."), std::string::npos) << told;
            // The key and the field the workbench shows it in.
            EXPECT_NE(told.find("key smts of INIFILE, \"MT Sphere\" of the workbench's atoms table"), std::string::npos) << told;
        }
    }
}

TEST(CutToPrintedPrecisionTest, KeepsWhatTheTenCharacterFormShowsInSixColumns) {
    EXPECT_DOUBLE_EQ(cut_to_printed_precision(2.3456789), 2.345);
    EXPECT_DOUBLE_EQ(cut_to_printed_precision(12.345678), 12.34);
}

}  // namespace
}  // namespace scfsetup
