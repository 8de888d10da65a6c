// The older set-up steps: their names and order, and the k-mesh divisions
// of the older engine (automatic divisions with a 1 1 1 semicore mesh, and
// divisions below 1 refused naming their INIFILE key).

#include "setup/older_setup.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lattice/pseudo_hankel.h"
#include "scfsetup/gaunt_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

TEST(OlderSetup, FifteenStepsInTheirOrder) {
    const auto steps = older_setup_steps();
    const char* names[] = {"MakeATM", "MakeGRP", "MakeSYM", "MakeSMT", "MakeFFT", "MakePLW", "MakeSCF", "MakeHAN",
                           "MakeTEI", "MakeENV", "MakeTTR", "ReadHUB", "ReadHOP", "ReadPNT", "MakeUPG"};
    ASSERT_EQ(steps.size(), std::size(names));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].name, names[i]);
        EXPECT_TRUE(steps[i].work) << names[i];
    }
}

// A tetragonal reciprocal cell: two spanning vectors of length 1 and one
// of length c.
zivazo::StructureRecord tetragonal(double c) {
    zivazo::StructureRecord str;
    str.kbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, c}}};
    return str;
}

TEST(OlderKMesh, AutomaticDivisions) {
    struct Case {
        double c;
        int natef;
        std::array<int, 3> ndiv;
    };
    const Case cases[] = {
        {1.0, 1, {6, 6, 6}},
        {1.0, 0, {4, 4, 4}},
        {0.5, 1, {8, 8, 4}},    // 6 6 3: the odd smallest divides all three
        {0.7, 1, {6, 6, 4}},    // 6 6 4 stays
        {0.15, 1, {12, 12, 2}}, // 6 6 1
        {0.05, 1, {6, 6, 1}},   // 6 6 0: nothing scaled, the 0 becomes 1
    };
    for (const auto& c : cases) {
        zivazo::IniSettings ini;
        ini.orbitals.nbwin = {c.natef};
        ini.semicore_mesh = {7, 7, 7};
        older_kmesh_divisions(ini, tetragonal(c.c));
        EXPECT_EQ(ini.ndiv, c.ndiv) << c.c;
        EXPECT_EQ(ini.weight_mesh, c.ndiv) << c.c;
        EXPECT_EQ(ini.semicore_mesh, (std::array<int, 3>{1, 1, 1})) << c.c;
    }
}

TEST(OlderKMesh, DivisionsBelowOneAreRefusedNamingTheKey) {
    struct Case {
        std::array<int, 3> ndiv, ndic, ndiw;
        std::string key;  // "" accepted
    };
    const Case cases[] = {
        {{8, 8, 8}, {1, 1, 1}, {8, 8, 8}, ""},
        {{8, 0, 8}, {1, 1, 1}, {8, 8, 8}, "ndiv(:) = 8 0 8"},
        {{0, 8, 8}, {1, 1, 1}, {8, 8, 8}, "ndiv(:) = 0 8 8"},
        {{8, 8, 8}, {1, 0, 1}, {8, 8, 8}, "ndic(:) = 1 0 1"},
        {{8, 8, 8}, {1, 1, 1}, {-2, 8, 8}, "ndiw(:) = -2 8 8"},
    };
    for (const auto& c : cases) {
        zivazo::IniSettings ini;
        ini.ndiv = c.ndiv;
        ini.semicore_mesh = c.ndic;
        ini.weight_mesh = c.ndiw;
        engine::testing::CapturedOutput log;
        if (c.key.empty()) {
            EXPECT_NO_THROW(older_kmesh_divisions(ini, tetragonal(1.0)));
            EXPECT_EQ(ini.ndiv, c.ndiv);
            continue;
        }
        EXPECT_THROW(older_kmesh_divisions(ini, tetragonal(1.0)), engine::RunStop) << c.key;
        EXPECT_EQ(log.str(), "Terminated in <MAKETTR>:\nDivision " + c.key +
                                 "\nof a k-mesh read from INIFILE is below 1.\n"
                                 "Every division must be at least 1; correct INIFILE.\n")
            << log.str();
    }
}

// The numbers the MakeHAN and MakeGRP steps build on, against mpmath and
// sympy: the largest root of x^2 - a ln x + ln eps, and Gaunt coefficients.
TEST(OlderSetupNumbers, SmoothingRootsAndGauntCoefficients) {
    // a = 0: sqrt(-ln 0.04); a = 2 (an s orbital's smoothing, eps 0.02).
    EXPECT_NEAR(lattice::INI_MAKEHAN_GAROOT(std::log(0.04), 0.0), 1.7941225779941014745, 1e-9);
    EXPECT_NEAR(lattice::INI_MAKEHAN_GAROOT(std::log(0.02), 2.0), 2.3753563890449144013, 1e-9);
    const auto g = scfsetup::MAKEGNT(4);
    // G(k div 2, L1, L2) with L = l^2 + l + m + 1: (l1, k, l2) = (1, 0, 1),
    // (1, 2, 1) and (2, 2, 2), all m = 0.
    EXPECT_NEAR(g.GAUNT(0, 3, 3), 0.28209479177387814, 1e-14);
    EXPECT_NEAR(g.GAUNT(1, 3, 3), 0.25231325220201600, 1e-14);
    EXPECT_NEAR(g.GAUNT(1, 7, 7), 0.18022375157286857, 1e-14);
}

}  // namespace
}  // namespace devuzu6

namespace devuzu6 {
namespace {

// The steps ReadHUB and ReadPNT of the older engine read its own dialects.
class OlderInputSteps : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("older_input_steps_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        d.ini.natom = 1;
        d.ini.nsort = 1;
        d.ini.is = {1};
        d.ini.sorts.resize(1);
        d.ini.sorts[0].name = "Cu";
        d.ini.sorts[0].lmaxb = 2;
        d.ini.temp = 0.001;
        d.ini.ndiv = {2, 2, 2};
        d.str.rbas = d.str.rlat = d.str.kbas = {zivazo::Vec3{1, 0, 0}, zivazo::Vec3{0, 1, 0}, zivazo::Vec3{0, 0, 1}};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        d.kmesh_ops = kmesh::group_ops(rot);
        d.files.kinds["hub"] = {(dir / "cu.hub").string(), 2};
        d.files.kinds["pnt"] = {(dir / "cu.pnt").string(), 0};
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    engine::testing::Stopped step(int i) {
        return engine::testing::run_until_stop([&] { older_setup_steps()[static_cast<std::size_t>(i)].work(run, d); });
    }
    std::filesystem::path dir;
    zivazo::RunState run;
    bandmode::BandModeRun d;
};

TEST_F(OlderInputSteps, ReadHubTakesTheOlderDialect) {
    std::ofstream(d.files.path("hub")) << "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = LDA\n ncrl = 1\n"
                                          "<section=dmft>\n nmsb = 2\n<section=corr>\n cstate = Cu@1::3d\n";
    OlderInputData kept;
    auto r = engine::testing::run_until_stop([&] { older_setup_steps(&kept)[11].work(run, d); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_NE(r.printed.find(" <<<--- HUBFILE READ --->>>"), std::string::npos);
    EXPECT_EQ(kept.hub.slot(1, 2).nprinc, 3);  // the data stay for the loops
    std::ifstream f(d.files.path("hub"));
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, " <FILE=HUBFILE,INPUT=MODERN,TRACE=TRUE>");
    // A scheme whose loop steps this build lacks stops the run at once.
    std::ofstream(d.files.path("hub")) << "input=modern\n<section=ctrl>\n scheme = lda+u\n";
    r = step(11);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "The correlated-electron scheme lda+u of the older HUBFILE is not available in this build.");
}

TEST_F(OlderInputSteps, ReadHopTakesTheOlderReader) {
    d.files.kinds["hop"] = {(dir / "cu.hop").string(), 2};
    std::ofstream(d.files.path("hop")) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd1\n";
    d.env.NENVMAX = -1;
    OlderInputData kept;
    const auto r = engine::testing::run_until_stop([&] { older_setup_steps(&kept)[12].work(run, d); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Terminated in <READHOP>:", "Non-zero cluster size must be specified",
                                                   "in order to deal with hopping integrals.", "Specify input keyword Rcls in INIFILE."}));
}

TEST_F(OlderInputSteps, ReadPntMakesTheQPoints) {
    run.INPINFO = "ini str";
    run.RUNMODE = "pnt";
    const auto r = step(13);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(d.qpoints.nqpnt, 4);  // the irreducible points of a 2x2x2 mesh of the cube
    EXPECT_TRUE(std::filesystem::exists(d.files.path("pnt")));
}

}  // namespace
}  // namespace devuzu6
