// The models run mode end to end on the example's MDLFILE: the converged
// loop and its report, the not-converged exit status, the methods of the
// other solvers and the refused combinations, each with its
// message and exit status.

#include "engine_runs.h"

#include "readers/dos_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zivazo_testing;

// The text is read from the example folder again on each call, so an edit made to one copy never
// reaches another test or case.
std::string example_mdl() { return read_file(fs::path(SORVANE_EXAMPLES_DIR) / "models-bethe" / "bethe.mdl"); }

// Only the first occurrence is replaced, and the match is exact, blanks included: "ndit   = 100"
// needs its three blanks. A missing pattern is recorded as a test failure and the text comes back
// unchanged. The run then still goes on, so the first failure reported is the one to look at when
// the example's wording has changed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each case is the example's MDLFILE with a few lines exchanged, run in a folder of its own. All
// cases share the checks of exit status, message and closing line. The extra checks further down
// are picked by the case's name or run mode, so renaming a case can silently switch them off.
TEST(ModelsRun, LoopEndsAndReports) {
    struct Case {
        std::string name, runmode, mdl;
        int status;
        std::string says;
    };
    const std::string mdl = example_mdl();
    // The new section is put in front of the old one, whose header becomes hub1x. Without that
    // renaming header the lines left over from hub1 would be read as part of the ratf section.
    // This base text has no "grid = real", which is what the imaginary-axis case relies on; the
    // other ratf cases add it after the temperature.
    const std::string ratf = replaced(replaced(mdl, "method = hub1", "method = ratf"), "<section=hub1>",
                                      "<section=ratf>\nratfile = cluster\n<section=hub1x>");
    // The expected status is 0 for a run that ends normally, 3 for a loop that uses up its passes
    // and 1 for a refused input. With method none the run stops early, yet still with 0. In nested
    // calls the inner replacement comes first, so an outer pattern may match text that an inner
    // one has put in.
    const Case cases[] = {
        {"converged", "+", mdl, 0, " Imaginary axis DMFT loop converged. Passes: "},
        {"outfile", "out", mdl, 0, ""},
        {"unconverged", "+", replaced(mdl, "ndit   = 100", "ndit = 2"), 3,
         " Imaginary axis DMFT loop did not converge. Passes: 2"},
        {"no method", "+", replaced(mdl, "method = hub1", "method = none"), 0, "<MDL> stopped"},
        {"unknown method", "+", replaced(mdl, "method = hub1", "method = dmft"), 1, "Wrong <<method>> keyword in MDLFILE"},
        {"ratf", "+", replaced(replaced(ratf, "temp = 0.05", "temp = 0.05\ngrid = real"), "ratfile = cluster",
                               "ratfile = cluster\nrscfile = cluster"), 0,
         " Step: ExDiag finished\n"},
        {"ratf with the atomic self-consistency", "+",
         replaced(replaced(ratf, "temp = 0.05", "temp = 0.05\ngrid = real"), "ratfile = cluster", "ratfile = atom"), 1,
         "<SECTION=CTRL>, method = ratscf: the atomic self-consistency gives no Green function"},
        {"ratf on the imaginary axis", "+", ratf, 1, "the cluster solver of method ratf works on the real axis"},
        {"ratf with clsbn1", "+",
         replaced(replaced(ratf, "temp = 0.05", "temp = 0.05\ngrid = real"), "ratfile = cluster", "ratfile = bn"), 1,
         "<RAT_CLSDAR>:: the method clsbn1 computes no Green function, self-energy or moments: use clsdr1 or clsdr2"},
        {"ratf with clskt2", "+",
         replaced(replaced(ratf, "temp = 0.05", "temp = 0.05\ngrid = real"), "ratfile = cluster", "ratfile = kt"), 1,
         "<RAT_CLSBEV> is NOT AVAILABLE"},
        {"sbmf", "+", replaced(replaced(mdl, "method = hub1", "method = sbmf"), "<section=hub1>", "<section=sbmf>"), 0,
         " Imaginary axis DMFT loop converged. Passes: "},
        {"irat", "+", replaced(replaced(mdl, "method = hub1", "method = irat"), "<section=hub1>", "<section=irat>"), 0,
         " Results for Charges\n Zpsi= "},
        {"qmcf", "+", replaced(replaced(replaced(mdl, "method = hub1", "method = qmcf"), "<section=hub1>",
                                        "<section=qmcf>\nqmcfile = cluster\nqmsfile = cluster\n<section=hub1x>"),
                               "ndit   = 100", "ndit = 2"), 3,
         " Step: QmcSolver finished\n"},
    };
    for (const Case& c : cases) {
        Folder run("models");
        run.write("bethe.ctr", "bethe\nmdl\n" + c.runmode + "\n");
        run.write("bethe.mdl", c.mdl);
        // The input files of the solvers are written for every case, used or not. The case's
        // MDLFILE selects one by its stem: "ratfile = cluster" goes with cluster.rat, "ratfile =
        // kt" with kt.rat.
        run.write("cluster.rat", "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = shells\norbmom = none\n"
                                 "<section=shel>\ncstate = El@0::1s\nnfill = 1\nnfluc = 1\neloc(:) = 0 0\n");
        run.write("atom.rat", "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = ratscf\n");
        // The stem also builds the method's name: "bn" gives clsbn1, and "kt" gives clskt2 with
        // the additional sigint line.
        for (const char* m : {"bn", "kt"})
            run.write(std::string(m) + ".rat", "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = cls" + std::string(m) +
                                                   (m[0] == 'b' ? "1" : "2") + "\norbmom = none\n<section=shel>\n"
                                                   "cstate = El@0::1s\nnfill = 1\nnfluc = 1\n" +
                                                   (m[0] == 'k' ? "sigint = momn\n" : ""));
        run.write("cluster.qmc", "<FILE=QMCFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = qmcjw1\n<section=sets>\nntau = 16\n"
                                 "nwup = 100\nnswp = 400\n");
        EngineRun child(run, "bethe", "bethe.ctr");
        EXPECT_EQ(child.wait(), c.status) << c.name << "\n" << child.out();
        // In run mode "out" the report of the loop is looked for in bethe.out, in the other modes
        // in the captured output of the program.
        const std::string log = c.runmode == "out" ? read_file(run.path("bethe.out")) : child.out();
        EXPECT_NE(log.find(c.says), std::string::npos) << c.name << "\n" << log;
        if (c.runmode == "out") {
            EXPECT_NE(log.find(" Imaginary axis DMFT loop converged."), std::string::npos) << log;
        }
        // The closing line is expected in the captured output in every case, also after a refusal
        // and when the report went to a file.
        EXPECT_NE(child.out().find(", ZIVAZO stopped."), std::string::npos) << c.name;
        // This prefix fits the clsbn1 and clskt2 cases but not "ratf with the atomic
        // self-consistency". For these two the refusal has to come from inside the solver's step:
        // started, but never finished.
        if (c.name.rfind("ratf with cls", 0) == 0) {
            EXPECT_NE(log.find(" Step: ExDiag started"), std::string::npos) << log;
            EXPECT_EQ(log.find(" Step: ExDiag finished"), std::string::npos) << log;
        }
        // With "grid = real" the loop reports the real axis instead of the imaginary one, and
        // "rscfile = cluster" names the cluster.rsc read here.
        if (c.name == "ratf") {
            EXPECT_NE(log.find(" Real axis DMFT loop converged. Passes: "), std::string::npos) << log;
            EXPECT_NE(read_file(run.path("cluster.rsc")).find("! Local level energies"), std::string::npos);
        }
        // The message in the table only shows that the solver's step finished. The limit of two
        // passes is checked here, and it also explains the status 3.
        if (c.name == "qmcf") {
            EXPECT_NE(log.find(" Imaginary axis DMFT loop did not converge. Passes: 2"), std::string::npos) << log;
            EXPECT_TRUE(fs::exists(run.path("cluster.qms")));  // the QMCFILE's records, aligned
        }
    }
}

// The GRFFILE of the converged loop, read back by the band workbench's
// reader: its head, and per Matsubara frequency -Im G/pi of both spins,
// which at the first frequency is the fixed point's (0.15240698401960806/pi,
// hubbard1_bethe_reference.py beside the models tests).
TEST(ModelsRun, GridOutputReadsBack) {
    const std::string control =
        "<FILE=GRFFILE,INPUT=MODERN>\n<SECTION=CTRL>\n yharm = Spherical\n worbs = One\n wspin = Both\n"
        " format = Complex\n";
    {
        Folder run("modelsgrf");
        run.write("bethe.ctr", "bethe\nmdl\ngrf\n");
        run.write("bethe.mdl", example_mdl());
        run.write("bethe.grf", control);
        EngineRun child(run, "bethe", "bethe.ctr");
        ASSERT_EQ(child.wait(), 0) << child.out();
        namespace rd = nalbora::readers;
        rd::ResultFile file(run.path("bethe.grf"));
        rd::DosHead head = rd::read_dos_head(file);
        rd::read_orbital_tables(file, head);
        EXPECT_EQ(head.natom, 1);
        EXPECT_EQ(head.nspin, 2);
        EXPECT_EQ(head.nenrdos, 40);
        // Reading goes on where the head and the orbital tables ended, so those two calls must
        // come first and in that order.
        rd::Statement st(file);
        // The first Matsubara frequency is pi T, with the example's temp = 0.05 about 0.1570796.
        EXPECT_NEAR(st.real("frequency"), 0.05 * 3.141592653589793, 1e-12);
        // These two reads only step over numbers that are not checked; without them the next
        // comparison would take the wrong column.
        st.real("zero");
        st.real("zero");
        // The expected value is about 0.0485127, the same for both spins.
        EXPECT_NEAR(st.real("trace"), 0.15240698401960806 / 3.141592653589793, 1e-9);
        EXPECT_NEAR(st.real("trace"), 0.15240698401960806 / 3.141592653589793, 1e-9);
        const std::string text = read_file(run.path("bethe.grf"));
        for (const char* section : {"<SECTION=SIGW>", "<SECTION=SRAT>", "!!! Sigma(oo)", "<SECTION=DHUB>", "<SECTION=ELOC>"})
            EXPECT_NE(text.find(section), std::string::npos) << section;
        EXPECT_FALSE(fs::exists(run.path("bethe.grf.tmp")));
        // Sigma(oo) is the constant of the one-pole Hubbard-I form, U/2 = 1.
        const auto inf = text.find("!!! Sigma(oo)");
        // The position is used as an offset below, so the test must stop here if the heading is
        // absent.
        ASSERT_NE(inf, std::string::npos);
        // The label with its line end has 11 characters, and the number after it is compared as a
        // field of 12, blanks included. A change of the output format therefore fails here even if
        // the value is still 1.
        EXPECT_EQ(text.substr(text.find("REAL,Up-Up\n", inf) + 11, 12), "  1.0000000 ") << text.substr(inf, 200);
    }
    {
        // The real-axis loop of the cluster solver writes the same file on
        // its real mesh.
        Folder run("modelsgrfratf");
        const fs::path ex = fs::path(SORVANE_EXAMPLES_DIR) / "models-bethe";
        run.write("ratf.ctr", "ratf\nmdl\ngrf\n");
        run.write("ratf.mdl", read_file(ex / "ratf.mdl"));
        run.write("bath.rat", read_file(ex / "bath.rat"));
        run.write("ratf.grf", control);
        EngineRun child(run, "ratf", "ratf.ctr");
        ASSERT_EQ(child.wait(), 0) << child.out();
        namespace rd = nalbora::readers;
        rd::ResultFile file(run.path("ratf.grf"));
        rd::DosHead head = rd::read_dos_head(file);
        EXPECT_EQ(head.nspin, 2);
        const std::string text = read_file(run.path("ratf.grf"));
        for (const char* section : {"<SECTION=SIGR>", "!!! Sigma(oo)"})
            EXPECT_NE(text.find(section), std::string::npos) << section;
        // The pole fit of the self-energy fills the SRAT block.
        const auto v = text.find("!!! V coefficients");
        ASSERT_NE(v, std::string::npos);
        const auto value = text.find("REAL,Up-Up\n", v) + 11;
        // Only a lower bound is asked for: a block left at zeros fails, while the exact
        // coefficient stays open.
        EXPECT_GT(std::stod(text.substr(value, 12)), 0.1) << text.substr(v, 200);
    }
    {
        // One spin of both orbits cannot be written: refused before the
        // loop, the GRFFILE as the user left it.
        Folder run("modelsgrfrefused");
        run.write("bethe.ctr", "bethe\nmdl\ngrf\n");
        run.write("bethe.mdl", example_mdl());
        // The cut keeps the head and the yharm line of the valid control text and replaces all
        // that follows.
        const std::string refused = control.substr(0, control.find(" worbs")) + " worbs = Both\n wspin = One\n format = Complex\n";
        run.write("bethe.grf", refused);
        EngineRun child(run, "bethe", "bethe.ctr");
        EXPECT_EQ(child.wait(), 1);
        EXPECT_NE(child.out().find("nSpin = 2, nOrbs = 2 cannot be set"), std::string::npos) << child.out();
        EXPECT_EQ(child.out().find("Solving impurity model"), std::string::npos);
        // The whole text is compared, so even a rewritten head or an appended line would fail.
        EXPECT_EQ(read_file(run.path("bethe.grf")), refused);
    }
}

}  // namespace
