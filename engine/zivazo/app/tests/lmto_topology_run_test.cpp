// The topology task on the LMTO bands of fcc copper with atomic spheres
// (the copper of examples/cu-hiq): after the self-consistent run, the
// LmtTop step makes the links of the lowest band, isolated from the d
// bands above it, from the overlaps of its states in the spheres.  Copper
// is a trivial metal with time reversal and inversion and no spin-orbit
// coupling: the Chern numbers of the band on plaquettes spanning the zone
// are 0, and with two spins (Kramers pairs of the same band) the Z2
// invariants of all six tori are 0, every link equal to its time-reversed
// partner.  The Weyl mesh finds no Weyl point in the band: its states are
// real, and the faces of the mesh that wind around the line where it
// touches the second band have the Berry phase pi, which fixes no flux;
// the log says so.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace zivazo_testing;

// The second integer column of the invariants' list, one per surface ("und"
// for an undetermined one reads as 99).
std::vector<int> invariants(const std::string& topfile, const std::string& title) {
    std::istringstream in(topfile);
    std::vector<int> out;
    bool list = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("! ", 0) == 0 && list) break;
        if (list) {
            std::istringstream l(line);
            std::string s1, s2;
            double r = 0;
            l >> s1 >> r >> s2;
            out.push_back(s2 == "und" ? 99 : std::stoi(s2));
        }
        if (line == title) list = true;
    }
    return out;
}

const char* kPlaquettes = R"(<SECTION=PLAQ>
 2
! Plaquet z: mu=G1, nu=G2
 -1.0  1.0  1.0
  1.0 -1.0  1.0
  0.0  0.0  0.0
! Plaquet x: mu=G2, nu=G3
  1.0 -1.0  1.0
  1.0  1.0 -1.0
  0.0  0.0  0.0
)";

TEST(LmtoTopologyRun, LowestCopperBandHasNoChernNumberAndNoZ2Invariant) {
    struct Case {
        const char* what;
        const char* nspin;
        std::string ctrl, title;
        std::size_t surfaces;
    };
    const Case cases[] = {
        {"chern", "nspin = 1", " scheme = chern\n k-grid = plaq\n numlow = 1\n numtop = 1\n ndivpla = 8\n" + std::string(kPlaquettes),
         "! List of Chern numbers:", 2},
        {"z2inv", "nspin = 2", " scheme = z2inv\n k-grid = tori\n numlow = 1\n numtop = 2\n ndivtor = 8\n",
         "! List of Z2 invariants:", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder run("lmtotop");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "cu-hiq";
        run.write("cu.ini", edited(read_file(example / "cu.ini"), {{"nspin = 1", c.nspin}}));
        run.write("cu.str", read_file(example / "cu.str"));
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
        {
            EngineRun scf(run, "cu", "cu.ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
        }
        fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        run.write("cu.top", "<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n" + c.ctrl);
        run.write("cu-top.ctr", "cu\nini+str+scs\ntop\n");
        EngineRun top(run, "cu", "cu-top.ctr");
        EXPECT_EQ(top.wait(), 0) << top.out();
        const std::string out = top.out();
        EXPECT_NE(out.find("***** LmtTop   started"), std::string::npos) << out;
        EXPECT_NE(out.find(" No SCF loop"), std::string::npos) << out;
        // The mesh resolves the band's field, and time-reversed links agree.
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(invariants(read_file(run.path("cu.top")), c.title), std::vector<int>(c.surfaces, 0));
    }
}

// The Weyl pass on the lowest band, with the unit group (every mesh point
// is its own irreducible point).  Counting the flux sums of the faces of
// phase pi gave 4, 8, 4, 8 Weyl points of opposite charges at ndiv 4, 6,
// 8, 10.
TEST(LmtoTopologyRun, LowestCopperBandHasNoWeylPoint) {
    Folder run("lmtoweyl");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "cu-hiq";
    const std::string ini = read_file(example / "cu.ini");
    run.write("cu.ini", ini);
    run.write("cu.str", read_file(example / "cu.str"));
    run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
    {
        EngineRun scf(run, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    run.write("cu.ini", edited(ini, {{"lgroup = Find", "lgroup = Unit"}}));
    run.write("cu-top.ctr", "cu\nini+str+scs\ntop\n");
    for (const char* ndiv : {"4 4 4", "6 6 6"}) {
        SCOPED_TRACE(ndiv);
        run.write("cu.top", std::string("<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n scheme = weyls\n"
                                        " k-grid = gbas\n numlow = 1\n numtop = 1\n ndiv(:) = ") +
                                ndiv + "\n");
        EngineRun top(run, "cu", "cu-top.ctr");
        EXPECT_EQ(top.wait(), 0) << top.out();
        const std::string out = top.out();
        EXPECT_NE(out.find("***** LmtTop   started"), std::string::npos) << out;
        EXPECT_NE(out.find("they are not counted as Weyl points."), std::string::npos) << out;
        const std::string file = read_file(run.path("cu.top"));
        EXPECT_NE(file.find("! # of Weyl points and their locations :      0\n"), std::string::npos) << file;
        EXPECT_EQ(file.find("! <- Weyl Point"), std::string::npos) << file;
    }
}

}  // namespace
