// The older set-up steps: their names and order, and the k-mesh divisions
// of the older engine (automatic divisions with a 1 1 1 semicore mesh, and
// divisions below 1 refused naming their INIFILE key).

#include "setup/older_setup.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lattice/pseudo_hankel.h"
#include "scfsetup/gaunt_tables.h"
#include "setup/band_pass_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iomanip>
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
}

// Every scheme of the dialect passes ReadHUB.  The static ones hand their
// shells to the newer engine's LDA+U tables (the scheme the band pass
// follows, the shell, its Slater integrals, the Hartree-Fock solver, the
// double counting and the occupations); a DMFT scheme leaves the band pass
// plain, its drivers stop at their own step.  With spin-orbit coupling the
// spin-flip blocks, which the older file and sets hold times +sqrt 2
// (up-down) and -sqrt 2 (down-up), reach the newer tables as the blocks
// themselves, in the same slots, and go back scaled.
TEST_F(OlderInputSteps, ReadHubHandsTheStaticSchemesToTheBandPass) {
    struct Case {
        std::string scheme;
        int nspin, norbs;
        int band_pass_scheme;  // -1: the step stops
        std::string stop;
    };
    const Case cases[] = {
        {"lda+u", 1, 1, 2, ""},
        {"lda+c", 1, 1, 1, ""},
        {"lda+ima", 1, 1, 0, ""},
        {"lda+u", 2, 2, 2, ""},
        {"lda+c", 2, 2, 1, ""},
    };
    // The spin-flip occupation block of row spin up: X(-2, -1) = 0.02,
    // X(1, 1) = 0.01; the down-up block is its transpose.
    const double r2 = std::sqrt(2.0);
    auto flip = [](int m1, int m2) { return m1 == -2 && m2 == -1 ? 0.02 : (m1 == 1 && m2 == 1 ? 0.01 : 0.0); };
    for (const Case& c : cases) {
        d.ini.nspin = c.nspin;
        d.ini.norbs = c.norbs;
        const std::string dcount = c.scheme == "lda+u" ? " dcount = u(ns-a)\n solver = matfock\n aconst = 0.25\n" : "";
        std::ofstream(d.files.path("hub")) << "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = " << c.scheme
                                           << "\n ncrl = 1\n format = real\n<section=corr>\n cstate = Cu@1::3d\n f0 = 0.5\n f2 = 0.6\n f4 = 0.375\n"
                                           << dcount;
        std::ofstream dhub_section(d.files.path("hub"), std::ios::app);
        dhub_section << "<section=dhub>\n cState=Cu@1::3d\n up\n"
                     << " 0.9 0 0 0 0\n 0 0.8 0 0 0\n 0 0 0.7 0 0\n 0 0 0 0.6 0\n 0 0 0 0 0.5\n";
        if (c.norbs == 2) {
            dhub_section << " dn\n 0.3 0 0 0 0\n 0 0.3 0 0 0\n 0 0 0.3 0 0\n 0 0 0 0.3 0\n 0 0 0 0 0.3\n";
            dhub_section << std::setprecision(17);
            for (int part = 0; part < 2; ++part) {
                dhub_section << (part == 0 ? " up-dn\n" : " dn-up\n");
                for (int m1 = -2; m1 <= 2; ++m1) {
                    for (int m2 = -2; m2 <= 2; ++m2) dhub_section << ' ' << (part == 0 ? r2 * flip(m1, m2) : -r2 * flip(m2, m1));
                    dhub_section << '\n';
                }
            }
        }
        dhub_section.close();
        OlderInputData kept;
        const auto r = engine::testing::run_until_stop([&] { older_setup_steps(&kept)[11].work(run, d); });
        EXPECT_EQ(r.stopped, c.band_pass_scheme < 0) << c.scheme << r.printed << r.message;
        if (r.stopped) {
            EXPECT_EQ(r.message, c.stop) << c.scheme << r.printed;
            continue;
        }
        EXPECT_EQ(d.ini.later.hub_scheme, c.band_pass_scheme) << c.scheme;
        EXPECT_EQ(d.hub.ctrl.scheme, c.band_pass_scheme) << c.scheme;
        // The newer writers see no HUBFILE: the older ones list and write.
        EXPECT_EQ(d.hub_in.hubfile_status, 0) << c.scheme;
        EXPECT_EQ(d.hub_in.hbrfile_status, 0) << c.scheme;
        if (c.band_pass_scheme == 0) continue;
        const auto& corr = d.hub.corr;
        ASSERT_EQ(corr.catom, std::vector<int>{1}) << c.scheme;
        EXPECT_NE(corr.cshell(2, 1), 0) << c.scheme;
        EXPECT_EQ(corr.cshell(1, 1), 0) << c.scheme;
        EXPECT_EQ(corr.slater(2, 1), (std::vector<double>{0.5, 0.6, 0.375})) << c.scheme;
        EXPECT_EQ(corr.sigmai(2, 1), c.scheme == "lda+u" ? 11 : 0) << c.scheme;
        EXPECT_EQ(corr.dcount(2, 1), c.scheme == "lda+u" ? 11 : 0) << c.scheme;
        EXPECT_EQ(corr.aconst(2, 1), c.scheme == "lda+u" ? 0.25 : 0.5) << c.scheme;
        EXPECT_EQ(corr.ncororb, 5) << c.scheme;
        // The d orbitals are the correlated ones, numbered 1..5.
        for (int m = 1; m <= 9; ++m) EXPECT_EQ(corr.coridx[static_cast<std::size_t>(m - 1)], m > 4 ? m - 4 : 0) << m;
        // The occupations as read: element (m, m) of the d block is 0.9 - 0.1 (m + 2).
        const auto& dhub = d.hub.mats.local[zivazo::hub::DHUB];
        for (int m = -2; m <= 2; ++m) EXPECT_NEAR(dhub(harmonics::lblock_index(2, m, m), 1, 1, 1).real(), 0.9 - 0.1 * (m + 2), 1e-12) << m;
        EXPECT_EQ(dhub(harmonics::lblock_index(2, -2, -1), 1, 1, 1), std::complex<double>(0.0)) << c.scheme;
        if (c.norbs != 2) continue;
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2) {
                const int e = harmonics::lblock_index(2, m1, m2);
                EXPECT_NEAR(std::abs(dhub(e, 1, 1, 2) - flip(m1, m2)), 0.0, 1e-15) << c.scheme << m1 << m2;
                EXPECT_NEAR(std::abs(dhub(e, 1, 2, 2) - flip(m2, m1)), 0.0, 1e-15) << c.scheme << m1 << m2;
            }
        // Back into the older sets, scaled as read.
        OlderInputData back = kept;
        std::fill(back.hub.mats[0].v.begin(), back.hub.mats[0].v.end(), std::complex<double>{});
        take_local_matrices(d.hub, {1}, back.hub);
        for (std::size_t i = 0; i < kept.hub.mats[0].v.size(); ++i)
            EXPECT_NEAR(std::abs(back.hub.mats[0].v[i] - kept.hub.mats[0].v[i]), 0.0, 1e-15) << c.scheme << i;
    }
}

// lda+sgm without section sgmp: with the Green-function task the
// self-energy of the pole form is prepared at the task's energies less the
// Fermi energy (the mesh's points 0..n, 0.5 + 0.25 / (w - 2) for the one
// pole); without it the run cannot prepare the self-energy.
TEST_F(OlderInputSteps, ReadHubPreparesTheRealAxisSelfEnergyOnTheGreenFunctionMesh) {
    const std::string text = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n<section=dmft>\n efermi = 0.1\n"
                             "<section=corr>\n cstate = Cu@1::4s\n npol = 1\n"
                             "<section=ratp>\n cState=Cu@1::4s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.5\n t\n 0\n"
                             "!!! V\n iPol = 1\n t\n 1\n t\n 0\n!!! W\n iPol = 1\n t\n 0.25\n t\n 0\n"
                             "!!! P\n iPol = 1\n t\n 2\n t\n 0\n!!! O\n iPol = 1\n t\n 1\n t\n 0\n";
    for (const bool grf : {true, false}) {
        std::ofstream(d.files.path("hub")) << text;
        d.task.tasks.grf = grf ? 1 : 0;
        d.task.green.mesh = {2, {-0.2, 0.1, 0.4, 9.0}};
        OlderInputData kept;
        const auto r = engine::testing::run_until_stop([&] { older_setup_steps(&kept)[11].work(run, d); });
        if (!grf) {
            EXPECT_TRUE(r.stopped);
            EXPECT_EQ(r.message, "Cannot identify MODE to prepare self-energy");
            continue;
        }
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        ASSERT_EQ(kept.hub.wmse.size(), 3u);
        ASSERT_EQ(kept.hub.sgmp_points.size(), 3u);
        for (std::size_t e = 0; e < 3; ++e) {
            const double w = -0.3 + 0.3 * static_cast<double>(e);
            EXPECT_NEAR(kept.hub.wmse[e], w, 1e-14);
            EXPECT_NEAR(std::abs(kept.hub.sgmp_points[e].at(0, 1, 1, 1) - (0.5 + 0.25 / (w - 2.0))), 0.0, 1e-12) << e;
        }
        // The band pass stays plain: the Green-function driver owns the scheme.
        EXPECT_EQ(d.ini.later.hub_scheme, 0);
    }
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
