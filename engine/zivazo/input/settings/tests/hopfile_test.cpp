#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"
#include "settings/hop_model.h"
#include "settings/hop_output.h"
#include "frame_bond.h"
#include "spin_orbit_bond.h"
#include "spin_orbit_checks.h"

namespace {

using namespace zivazo;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

class HopFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hopfile_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ini.natom = 2;
        ini.nsort = 2;
        ini.is = {1, 2};
        ini.sorts.resize(2);
        ini.sorts[0].lmaxb = 2;
        ini.sorts[0].tag = "for Fe    ";
        ini.sorts[1].lmaxb = 1;
        ini.sorts[1].tag = "for O     ";
        ini.sizes.lmaxb_max = 2;
        ini.nspin = 2;
        ini.norbs = 2;
        ini.fill = 7.0;
        ctx.in_use = true;
        ctx.path = (dir / "case.hop").string();
        ctx.nenvmax = 12;
    }
    // CsCl-like crystal in a cubic cell of edge 1 with its space group and
    // the clusters of the 8 nearest neighbours; the hopp section is read.
    void with_crystal() {
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        numkernels::SpaceGroup g;
        std::vector<double> tau = {0, 0, 0, 0.5, 0.5, 0.5};
        numkernels::GROUPS(rot, g, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, tau, std::vector<int>{1, 2}, 2, 2, 1,
                           std::vector<double>(6, 0.0), std::vector<double>(6, 0.0), 1e-5);
        lattice::ClusterInput ci;
        ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        ci.TAU = {{0, 0, 0}, {0.5, 0.5, 0.5}};
        ci.IS = {1, 2};
        ci.labels = {"for Fe    ", "for O     "};
        ci.RLOC = {0.9, 0.9};
        ci.rotl1 = kmesh::group_ops(rot, g).rotl1;
        for (int e = 1; e <= g.NGRP; ++e) {
            ci.IGATOM.push_back({g.ipatom(1, e), g.ipatom(2, e)});
            ctx.igatom.push_back({g.ipatom(1, e), g.ipatom(2, e)});
            ctx.rotation.push_back(g.irgrp(e));
        }
        run_until_stop([&] { clusters = lattice::MAKEENV(ci); });
        ctx.clusters = &clusters;
        ctx.rotations = &rot;
        ctx.nenvmax = clusters.NENVMAX;
        ini.sorts[0].name = "Fe        ";
        ini.sorts[1].name = "O         ";
    }
    // One atom (sort X) with a p basis on a simple cubic lattice of edge 1,
    // its 48 operations and the clusters of its six nearest neighbours.
    void with_simple_cubic_p() {
        ini.natom = 1;
        ini.nsort = 1;
        ini.is = {1};
        ini.sorts.resize(1);
        ini.sorts[0].lmaxb = 1;
        ini.sorts[0].tag = "for X     ";
        ini.sorts[0].name = "X         ";
        ini.sizes.lmaxb_max = 1;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        numkernels::SpaceGroup g;
        std::vector<double> tau = {0, 0, 0};
        numkernels::GROUPS(rot, g, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, tau, std::vector<int>{1}, 1, 1, 1,
                           std::vector<double>(3, 0.0), std::vector<double>(3, 0.0), 1e-5);
        lattice::ClusterInput ci;
        ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for X     "};
        ci.RLOC = {1.05};
        ci.rotl1 = kmesh::group_ops(rot, g).rotl1;
        for (int e = 1; e <= g.NGRP; ++e) {
            ci.IGATOM.push_back({g.ipatom(1, e)});
            ctx.igatom.push_back({g.ipatom(1, e)});
            ctx.rotation.push_back(g.irgrp(e));
        }
        run_until_stop([&] { clusters = lattice::MAKEENV(ci); });
        ctx.clusters = &clusters;
        ctx.rotations = &rot;
        ctx.nenvmax = clusters.NENVMAX;
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& text) { std::ofstream(ctx.path) << text; }
    std::string read() {
        std::ifstream in(ctx.path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    engine::testing::Stopped run() {
        return run_until_stop([&] { HOP_READHOP(model, ini, ctx); });
    }
    static std::string with_states(const std::string& ctrl, const std::string& states) {
        return "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n" + ctrl + "\n" + states;
    }
    fs::path dir;
    IniSettings ini;
    HopContext ctx;
    HopModel model;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
};

const std::string kTwoStates =
    "<section=tbas>\n hstate = Fe@1::0d\n"
    "<section=tbas>\n hstate = O@2:\n axext = 1,1,0\n";

TEST_F(HopFile, BasisNumberingAndListing) {
    write(with_states(" ntbs = 2 ; fill = 9.5", kTwoStates));
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(model.ntb, 9);
    EXPECT_EQ(model.tbindex[0][4], 1);   // first d orbital of atom 1
    EXPECT_EQ(model.tbindex[0][8], 5);
    EXPECT_EQ(model.tbindex[0][0], 0);   // the s shell of atom 1 is not in the basis
    EXPECT_EQ(model.tbindex[1][0], 6);
    EXPECT_EQ(model.tbindex[1][3], 9);
    EXPECT_EQ(ini.fill, 9.5);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" Tight-binding basis set::   ,total # =     9", " d-electrons for Fe#   1",
                                                   " s-electrons for O #   2", " p-electrons for O #   2"}));
    // The whole-atom state keeps its field direction, normalised (two spinor components).
    EXPECT_NEAR(model.axext(0, 2)[0], std::sqrt(0.5), 1e-14);
    EXPECT_FALSE(model.representation_changes);
    // Written back with labels.
    EXPECT_NE(read().find("! CONTROL PARAMETERS:"), std::string::npos);
}

TEST_F(HopFile, ControlWords) {
    write(with_states(" ntbs = 0 ; yharm = Cubic", ""));
    ASSERT_FALSE(run().stopped);
    EXPECT_EQ(model.yharm, 1);
    EXPECT_EQ(model.iharm, 1);
    struct Case {
        std::string ctrl, message;
    };
    const Case bad[] = {
        {" hopmod = hopping", "Syntax error: SET HOPMOD in HOPFILE"},
        {" format = complexabc", "Syntax error: SET REAL OR COMPLEX in HOPFILE"},
        {" scheme = solids", "<HOP_READHOP> :: Syntax error in Scheme"},
        {" hopsym = always", "Syntax error: SET HOPSYM in HOPFILE"},
        {" yharm = polar", "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE"},
    };
    for (const auto& c : bad) {
        write(with_states(c.ctrl, ""));
        const auto r = run();
        ASSERT_TRUE(r.stopped) << c.ctrl;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(HopFile, FrameMarkersAndOverwrite) {
    struct Case {
        std::string first, message;
    };
    const Case bad[] = {{"input = modern", "<HOPFILE> format not recognized!"},
                        {"input=classic", "<READHOP>: CLASSIC INPUT NOT SUPPORTED"},
                        {std::string(81, ' ') + "input=modern", "<HOPFILE> format not recognized!"}};
    for (const auto& c : bad) {
        write(c.first + "\n");
        EXPECT_EQ(run().message, c.message);
    }
    const std::string text = "input=modern overwrite = false\n<section=ctrl>\n ntbs=0\n";
    write(text);
    ASSERT_FALSE(run().stopped);
    EXPECT_EQ(read(), text);
    ctx.nenvmax = -1;
    EXPECT_EQ(run().message, "<HOP_READHOP> :: CLUSTER SIZE CANNOT BE ZERO!");
    fs::remove(ctx.path);
    EXPECT_EQ(run().message, "<HOP_READHOP> :: HOPFILE MUST EXIST!");
    ctx.in_use = false;
    EXPECT_FALSE(run().stopped);
}

TEST_F(HopFile, CoordinateSystems) {
    // A local output system with an inversion changes the representation; the
    // identity local system does not.
    write(with_states(" ntbs = 1", "<section=tbas>\n hstate = Fe@1::0d\n outsys = Local ; outaxis = 0,0,1 ; outangle = 0 ; outinv = n\n"));
    ASSERT_FALSE(run().stopped);
    EXPECT_FALSE(model.representation_changes);
    EXPECT_EQ(model.outsysv(0, 1), 1.0);  // every shell of the atom
    write(with_states(" ntbs = 1", "<section=tbas>\n hstate = Fe@1::0d\n outsys = local ; outaxis = 1,0,0 ; outangle = 0.5 ; outinv = y\n"));
    ASSERT_FALSE(run().stopped);
    EXPECT_TRUE(model.representation_changes);
    EXPECT_EQ(model.outinvv(1, 1), 1.0);
    EXPECT_EQ(model.outaxisv(2, 1)[0], 1.0);
    ini.nspin = 1;
    write(with_states(" ntbs = 1", "<section=tbas>\n hstate = Fe@1::0d\n inpspn = local\n"));
    EXPECT_EQ(run().message, "<READHOP> :: Set InpSpn to global for NSPIN=1");
}

TEST_F(HopFile, BadStates) {
    struct Case {
        std::string state, message;
    };
    const Case bad[] = {{" hstate = Fe@3::0d", "<READHOP>:WRONG POINTER TO HSTATE:IHATOM.GT.NATOM"},
                        {" hstate = Fe@0::0d", "<READHOP>:WRONG POINTER TO HSTATE:IHATOM"}};
    for (const auto& c : bad) {
        write(with_states(" ntbs = 1", "<section=tbas>\n" + c.state + "\n"));
        const auto r = run();
        ASSERT_TRUE(r.stopped) << c.state;
        EXPECT_EQ(r.message, c.message);
    }
    // Phonons need p shells without spin.
    write(with_states(" ntbs = 1 ; scheme = Phonons", "<section=tbas>\n hstate = O@2:\n"));
    EXPECT_EQ(run().message, "<READHOP>:WRONG POINTER TO HSTATE:IHORB.NE.1");
}

const std::string kStates = "<section=tbas>\n hstate = Fe@1::0d\n<section=tbas>\n hstate = O@2:\n";

TEST_F(HopFile, HoppingLinesAreStoredAndCompleted) {
    with_crystal();
    ini.nspin = 1;
    ini.norbs = 1;
    write(with_states(" ntbs = 2 ; format = real", kStates) +
          "<section=hopp>\n nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5, 0.5, 0.5 | -0.25 | 0.01\n");
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const hopping::HoppingArrays& h = model.hop;
    ASSERT_EQ(h.hopkey.size(), 1u);
    const hopping::HopKey& k = h.hopkey[0];
    EXPECT_EQ(k[0], 1);
    EXPECT_EQ(k[4], 2);
    const int ienv = k[8];
    EXPECT_EQ(clusters.RENV[0][static_cast<std::size_t>(ienv)], (lattice::Vec3{0.5, 0.5, 0.5}));
    EXPECT_EQ(clusters.RENV[1][static_cast<std::size_t>(k[9])], (lattice::Vec3{-0.5, -0.5, -0.5}));
    // The given element keeps its value; the block is completed by symmetry.
    EXPECT_NEAR(std::abs(h.hoppings[h.at(7, 3, 1, ienv, 1, 1)] - std::complex<double>(-0.25, 0.0)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(h.overlaps[h.at(7, 3, 1, ienv, 1, 1)] - std::complex<double>(0.01, 0.0)), 0.0, 1e-14);
    // Every image of the block under the group is filled, with the same norm,
    // and the reverse hopping is the conjugate transpose.
    auto block_norm = [&](int atom, int e, int la, int lb) {
        double n = 0.0;
        for (int a = la * la + 1; a <= (la + 1) * (la + 1); ++a)
            for (int b = lb * lb + 1; b <= (lb + 1) * (lb + 1); ++b) n += std::norm(h.hoppings[h.at(a, b, atom, e, 1, 1)]);
        return n;
    };
    const double n0 = block_norm(1, ienv, 2, 1);
    ASSERT_GT(n0, 0.0);
    for (int e = 1; e <= 8; ++e) EXPECT_NEAR(block_norm(1, e, 2, 1), n0, 1e-12) << e;
    for (int e = 1; e <= 8; ++e) EXPECT_NEAR(block_norm(2, e, 1, 2), n0, 1e-12) << e;
    for (int a = 5; a <= 9; ++a)
        for (int b = 2; b <= 4; ++b)
            EXPECT_NEAR(std::abs(h.hoppings[h.at(b, a, 2, k[9], 1, 1)] - std::conj(h.hoppings[h.at(a, b, 1, ienv, 1, 1)])), 0.0, 1e-12);

    // The rewritten HOPFILE reads back to the same model.
    const std::vector<std::complex<double>> before = h.hoppings;
    const std::string text = read();
    EXPECT_NE(text.find(" <FILE=HOPFILE,INPUT=MODERN>"), std::string::npos);
    EXPECT_NE(text.find("nHop ="), std::string::npos);
    HopModel again;
    const auto r2 = run_until_stop([&] { HOP_READHOP(again, ini, ctx); });
    ASSERT_FALSE(r2.stopped) << r2.printed << r2.message << text;
    ASSERT_EQ(again.hop.hoppings.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(std::abs(again.hop.hoppings[i] - before[i]), 0.0, 2e-5) << i;
    EXPECT_EQ(h.overlaps[h.at(5, 5, 1, 0, 1, 1)], std::complex<double>(1.0, 0.0));
    EXPECT_EQ(h.blockkey.size(), 1u);
    EXPECT_NE(r.printed.find(" Analyzing hoppings:Fe@   1 O@   2 via (     0.50000 ,     0.50000,     0.50000)"), std::string::npos);
}

// Without an on-site line the on-site overlap is 1 in every spin channel:
// with two spins the second channel was left at 0 and its band came out
// scaled by the normalisation 1/sqrt(o).
TEST_F(HopFile, OnSiteOverlapOfEverySpinChannel) {
    with_crystal();
    for (const auto& [nspin, norbs] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << nspin << " norbs " << norbs);
        ini.nspin = nspin;
        ini.norbs = norbs;
        model = HopModel{};
        write(with_states(" ntbs = 2 ; format = real", kStates) +
              "<section=hopp>\n nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5, 0.5, 0.5 | -0.25 | 0.0\n");
        const auto r = run();
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        const hopping::HoppingArrays& h = model.hop;
        for (int s = 1; s <= nspin; ++s) {
            for (int k = 5; k <= 9; ++k) EXPECT_EQ(h.overlaps[h.at(k, k, 1, 0, s, 1)], std::complex<double>(1.0)) << s << " " << k;
            for (int k = 2; k <= 4; ++k) EXPECT_EQ(h.overlaps[h.at(k, k, 2, 0, s, 1)], std::complex<double>(1.0)) << s << " " << k;
        }
    }
}

TEST_F(HopFile, BadHoppingLines) {
    with_crystal();
    ini.nspin = 1;
    ini.norbs = 1;
    struct Case {
        std::string lines, message;
    };
    const Case bad[] = {
        {" nhop = 2\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5,0.5,0.5 | -0.25 | 0\n", "<<READHOP>:: CANNOT READ TB-PARAMETERS"},
        {" nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5,0.5,0.4 | -0.25 | 0\n", "<REDORB>: CANNOT FIND <TO IENV>"},
        {" nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 1.5,0.5,0.5 | -0.25 | 0\n",
         "<REDORB> RLOC IS TOO SMALL: hopping 1 of the HOPFILE, from atom 1 to (1.500000,0.500000,0.500000), reaches "
         "1.658312 beyond rloc = 0.900000 of sort Fe (INIFILE): rloc must be at least 1.658312"},  // sqrt(2.75)
        {" nhop = 1\n\n Fe@1::0d{0} | Fe@1::0s{0} | 0,0,0 | -0.25 | 0\n", "<HOP_READHOP> :: HSTATE NOT IN THE BASIS!"},
        {" nhop = 1\n\n Fe@1::0d{0} | O@2::0p | 0.5,0.5,0.5 | -0.25 | 0\n", "<READHOP>: WRONG Syntax"},
        {" nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5,0.5,0.5 | -0.25\n", "<READHOP>: CANNOT READ THE VALUES OF TB-PARAMETER LINE 1"},
    };
    for (const auto& c : bad) {
        write(with_states(" ntbs = 2 ; format = real", kStates) + "<section=hopp>\n" + c.lines);
        const auto r = run();
        ASSERT_TRUE(r.stopped) << c.lines;
        EXPECT_EQ(r.message, c.message);
    }
    // A value that is no finite number is named with the file and line, and
    // the file is left as written.
    const std::string with_nan = with_states(" ntbs = 2 ; format = real", kStates) + "<section=hopp>\n" +
                                 " nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5,0.5,0.5 | nan | 0\n";
    write(with_nan);
    const auto r = run();
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.message.find(", tb-parameter line 1: \"nan 0\" holds a value that is not a finite number."),
              std::string::npos) << r.message;
    EXPECT_EQ(read(), with_nan);
}

TEST_F(HopFile, NoHoppingLinesListTheIrreducibleOnes) {
    with_crystal();
    ini.nspin = 1;
    ini.norbs = 1;
    write(with_states(" ntbs = 2", kStates));
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(model.hop.hopsource, 2);
    EXPECT_GT(model.hop.nhop, 0);
    for (const auto& k : model.hop.hopkey) EXPECT_EQ(k[12], 1);
}

// The on-site overlap is the unit matrix in every spin channel: a zero
// overlap in the second channel gives its eigenvectors a norm of 1e7.
TEST_F(HopFile, OnSiteOverlapIsTheUnitMatrixInBothSpinChannels) {
    with_crystal();
    ini.norbs = 1;
    write(with_states(" ntbs = 2", kStates));
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const hopping::HoppingArrays& h = model.hop;
    for (int s = 1; s <= 2; ++s)
        for (int a = 1; a <= 2; ++a)
            for (int lm = 1; lm <= (a == 1 ? 9 : 4); ++lm)
                for (int lmp = 1; lmp <= (a == 1 ? 9 : 4); ++lmp)
                    EXPECT_NEAR(std::abs(h.overlaps[h.at(lm, lmp, a, 0, s, 1)] - (lm == lmp ? 1.0 : 0.0)), 0.0, 1e-12)
                        << "spin " << s << " atom " << a << " " << lm << "," << lmp;
}

TEST_F(HopFile, DumpAndOrbitalRecords) {
    with_crystal();
    ini.nspin = 1;
    ini.norbs = 1;
    write("input=modern overwrite=false\n<section=ctrl>\n ntbs = 2 ; format = real\n" + kStates +
          "<section=hopp>\n nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5, 0.5, 0.5 | -0.25 | 0.01\n");
    ASSERT_FALSE(run().stopped);
    WriorbContext wc{2, ini.is, {"Fe        ", "O         "}, &clusters, 1.0, 1.0};
    // The record layout: the first "|" 18 columns after the "::" of orbital 1.
    const std::complex<double> vals[2] = {{0.5, 0.0}, {1.0, 0.0}};
    const std::string rec = WRIORB(wc, 2, 1, vals, 0, 1, 1, 3, 2, 2, 2, 0, 0, 1, 0, 1);
    EXPECT_EQ(rec.substr(0, 15), "Fe@1-up::3d{+2}");
    EXPECT_EQ(rec[25], '|');
    EXPECT_EQ(rec.substr(rec.size() - 8), " 1.00000");
    // Without a spin the "::" of orbital 1 is column 5 and that of orbital 2
    // column 29; the sign-only first value starts in column 29 + 50.
    EXPECT_EQ(WRIORB(wc, 2, 1, vals, 1, 1, 0, 3, 2, 2, 2, 0, 0, 1, 0, 1).find("+0.00000"), 78u);
    // The dump: Fe d to its 8 O neighbours (8 x 5 x 4) and O s, p to its 8 Fe
    // neighbours (8 x 4 x 5), plus the on-site blocks (25 + 16).
    const std::string hpp = (dir / "case.hpp").string();
    HOP_WRITEHOP(model, ini, wc, ctx.path, hpp, true);
    std::ifstream in(hpp);
    std::string line;
    int count = -1, lines = 0;
    while (std::getline(in, line)) {
        if (line.find("nHop =") != std::string::npos) count = std::stoi(line.substr(line.find('=') + 1, 6));
        if (line.rfind(" Fe@", 0) == 0 || line.rfind(" O@", 0) == 0) ++lines;
    }
    EXPECT_EQ(count, 160 + 160 + 25 + 16);
    EXPECT_EQ(lines, count);
}

TEST_F(HopFile, FunctionsOfK) {
    write(with_states(" ntbs = 2 ; hopmod = funk ; format = complex", kTwoStates) +
          "<section=funk>\n nfun = 1\n\n Fe@1::0d{0} | O@2::0p{-1} | (t*cos(kx), 0) | (0,0)\n units = Real\n"
          "<subsection=cons>\n ncon = 2 ; context(:) = t, u2 ; convals(:) = -0.3, 1.5\n");
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(model.kunits, 2);
    EXPECT_EQ(model.nfunvar, 7);
    EXPECT_EQ(model.funknames[1], "u2        ");
    EXPECT_EQ(model.funkvalues[1], 1.5);
    EXPECT_EQ(model.funknames[6], "pi        ");
    const std::size_t i = model.funk_index(7, 1, 2, 2, 1, 1, 1);
    EXPECT_EQ(model.funkenergy[i].substr(0, 9), "t*cos(kx)");
    EXPECT_EQ(model.funkenergy[model.funk_index(7, 1, 2, 2, 2, 1, 2)].substr(0, 2), "0 ");
    struct Case {
        std::string body, message;
    };
    const Case bad[] = {
        {" nfun = 1\n\n Fe@1::0d{0} | O@2::0p{-1} | t*cos(kx) | (0,0)\n", "<HOP_READHOP> :: WRONG Syntax"},
        {" nfun = 1\n\n Fe@1::0d{0} | O@2::0p{-1} | (1,0) | (0,0)\n units = cm\n", "<HOP_READHOP> :: Wrong input for Units"},
        {" nfun = 0\n<subsection=cons>\n ncon = 2 ; context(:) = a,b,c\n", "<HOP_READHOP>:: # of \",\" mismatch in ConText!"},
        {" nfun = 2\n\n Fe@1::0d{0} | O@2::0p{-1} | (1,0) | (0,0)\n", "<<READHOP>:: CANNOT READ FUNCTIONS OF K"},
    };
    for (const auto& c : bad) {
        write(with_states(" ntbs = 2 ; hopmod = funk ; format = complex", kTwoStates) + "<section=funk>\n" + c.body);
        const auto b = run();
        ASSERT_TRUE(b.stopped) << c.body;
        EXPECT_EQ(b.message, c.message);
    }
}

// A spin-orbit hopping given on the +x bond alone (the spin-up rows of the
// independent model of spin_orbit_bond_oracle.py, numpy) is completed by
// the group, each operation turning the block with R (x) U(R): the Bloch
// Hamiltonian equals the model's at general k, the bands are the same at k
// and at its 48 images, and a line the symmetry forbids, (x up, z up), is
// reported and dropped.
// The hopp section of the +x bond lines: the given elements of the
// independent model and the forbidden (x up, z up).
std::string spin_orbit_bond_lines() {
    const char* names[3] = {"x", "y", "z"};
    auto line = [&](int row, int col, std::complex<double> v) {
        std::ostringstream o;
        o.precision(15);
        o << " X@1-" << (row < 3 ? "up" : "dn") << "::0p{" << names[row % 3] << "} | X@1-" << (col < 3 ? "up" : "dn") << "::0p{"
          << names[col % 3] << "} | 1, 0, 0 | (" << v.real() << "," << v.imag() << ") | (0,0)\n";
        return o.str();
    };
    std::string lines;
    for (const auto& e : spin_orbit_bond::given) lines += line(e.row, e.col, e.value);
    lines += line(0, 2, {0.3, 0.0});
    return "<section=hopp>\n nhop = " + std::to_string(spin_orbit_bond::given.size() + 1) + "\n\n" + lines;
}

TEST_F(HopFile, SpinOrbitBondIsCompletedWithTheSpinRotations) {
    with_simple_cubic_p();
    write(with_states(" ntbs = 1 ; iharm = cubic ; yharm = cubic", "<section=tbas>\n hstate = X@1::0p\n") + spin_orbit_bond_lines());
    const auto r = run();
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_NE(r.printed.find(" Input hopping will be set to zero due to symmetry\n iAtom,l1,l,m1,m ==           1           1           1          -1           1"),
              std::string::npos)
        << r.printed;
    const hopping::HoppingArrays& h = model.hop;
    auto element = [&](int e, int row, int col) {
        const int s1 = row / 3 + 1, s2 = col / 3 + 1;
        return h.hoppings[h.at(row % 3 + 2, col % 3 + 2, 1, e, s1, s1 == s2 ? 1 : 2)];
    };
    auto site = [&](int e) { return clusters.RENV[0][static_cast<std::size_t>(e)]; };
    auto bloch = [&](const std::array<double, 3>& k) { return spin_orbit_bond::bloch_sum(k, clusters.NENV[0] + 1, site, element); };
    for (std::size_t n = 0; n < spin_orbit_bond::kpoints.size(); ++n) {
        const auto hk = bloch(spin_orbit_bond::kpoints[n]);
        for (std::size_t a = 0; a < 6; ++a)
            for (std::size_t b = 0; b < 6; ++b) EXPECT_NEAR(std::abs(hk[a][b] - spin_orbit_bond::bloch[n][a][b]), 0.0, 1e-10) << n << " " << a << " " << b;
    }
    EXPECT_LT(spin_orbit_bond::band_asymmetry({0.11, 0.23, 0.37}, bloch), 1e-10);
}

// A sigma/pi bond of p orbitals without spin, given in site frames turned
// about a general axis (two local elements of frame_bond_oracle.py, numpy,
// that fix the block of the bond they name): the completed model is the
// global two-centre model turned into the local frames, F^T t F on every
// bond, so its Bloch Hamiltonian is the oracle's (with the on-site level) at
// general k and its bands are the same at k and at the 48 images of k; with
// one spin and with spin-orbit coupling, where the spin-free block keeps
// the orbital analysis.  An on-site line of the same shell puts a second
// block on the list.  With global output frames the list of the output
// representation is made in the global frame from blocks stored in the
// local ones: it zeroed the local (x, y) element of the -y bond, the bond
// that list names, as forbidden (the bands differed by 1.3 between k and
// its images).
TEST_F(HopFile, BondInTurnedSiteFramesIsCompletedLikeTheGlobalModel) {
    with_simple_cubic_p();
    struct Case {
        const char* bond;
        const std::array<frame_bond::Element, 2>& given;
        bool output_local;  // the output frames those of the input, or global
    };
    const Case cases[] = {{"1, 0, 0", frame_bond::given_x, true},
                          {"1, 0, 0", frame_bond::given_x, false},
                          {"0, -1, 0", frame_bond::given_minus_y, true},
                          {"0, -1, 0", frame_bond::given_minus_y, false}};
    for (const Case& c : cases)
        for (const int nspin : {1, 2}) {
            ini.nspin = nspin;
            ini.norbs = nspin;
            const char* names[3] = {"x", "y", "z"};
            std::ostringstream lines;
            lines.precision(17);
            for (const auto& e : c.given)
                lines << " X@1::0p{" << names[e.row] << "} | X@1::0p{" << names[e.col] << "} | " << c.bond << " | " << e.value << " | 0\n";
            lines << " X@1::0p{z} | X@1::0p{z} | 0, 0, 0 | 0.25 | 1\n";
            std::ostringstream frame;
            frame.precision(17);
            for (const char* side : {"inp", "out"}) {
                if (side[0] == 'o' && !c.output_local) continue;
                frame << " " << side << "sys = local ; " << side << "axis = " << frame_bond::axis[0] << "," << frame_bond::axis[1] << ","
                      << frame_bond::axis[2] << " ; " << side << "angle = " << frame_bond::angle << "\n";
            }
            write(with_states(" ntbs = 1 ; iharm = cubic ; yharm = cubic ; format = real", "<section=tbas>\n hstate = X@1::0p\n" + frame.str()) +
                  "<section=hopp>\n nhop = " + std::to_string(c.given.size() + 1) + "\n\n" + lines.str());
            const auto r = run();
            ASSERT_FALSE(r.stopped) << r.printed << r.message;
            const std::string where = std::string(c.bond) + (c.output_local ? " local" : " global") + " output, nspin " + std::to_string(nspin);
            EXPECT_EQ(model.representation_changes, !c.output_local) << where;
            ASSERT_EQ(model.inpsysv(1, 1), 1.0);
            const hopping::HoppingArrays& h = model.hop;
            auto element = [&](int e, int row, int col) { return h.hoppings[h.at(row + 2, col + 2, 1, e, 1, 1)]; };
            auto site = [&](int e) { return clusters.RENV[0][static_cast<std::size_t>(e)]; };
            auto find_site = [&](const lattice::Vec3& v) {
                for (int e = 0; e <= clusters.NENV[0]; ++e)
                    if (site(e) == v) return e;
                return -1;
            };
            const int ex = find_site({1, 0, 0}), emy = find_site({0, -1, 0});
            ASSERT_GE(ex, 1);
            ASSERT_GE(emy, 1);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
                    EXPECT_NEAR(std::abs(element(ex, a, b) - frame_bond::bond_x[ua][ub]), 0.0, 1e-12) << where << " " << a << " " << b;
                    EXPECT_NEAR(std::abs(element(emy, a, b) - frame_bond::bond_minus_y[ua][ub]), 0.0, 1e-12) << where << " " << a << " " << b;
                    // The cubic on-site block is a multiple of the unit
                    // matrix in any frame: one element fixes it.
                    EXPECT_NEAR(std::abs(element(0, a, b) - (a == b ? 0.25 : 0.0)), 0.0, 1e-12) << where << " " << a << " " << b;
                }
            auto bloch = [&](const std::array<double, 3>& k) { return spin_orbit_bond::bloch_sum<3>(k, clusters.NENV[0] + 1, site, element); };
            for (std::size_t n = 0; n < frame_bond::kpoints.size(); ++n) {
                auto hk = bloch(frame_bond::kpoints[n]);
                for (std::size_t a = 0; a < 3; ++a) hk[a][a] -= 0.25;
                for (std::size_t a = 0; a < 3; ++a)
                    for (std::size_t b = 0; b < 3; ++b) EXPECT_NEAR(std::abs(hk[a][b] - frame_bond::bloch[n][a][b]), 0.0, 1e-10) << where << " k " << n << " " << a << " " << b;
            }
            EXPECT_LT(spin_orbit_bond::band_asymmetry({0.11, 0.23, 0.37}, bloch), 1e-10) << where;
        }
}

}  // namespace
