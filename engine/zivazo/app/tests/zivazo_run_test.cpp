// Runs the staged zivazo as a child process, as the band workbench does:
// no shell, the command line as arguments, standard output read back.

#include "density/data_files.h"
#include "engine/testing/run_until_stop.h"
#include "engine_runs.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_chi/wgtfile.h"
#include "phononmode/phonon_driver.h"
#include "runcontrol/main_program.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"
#include "supercond/qpoint_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// The answer a terminal run's question gets within.
constexpr std::chrono::seconds kPromptWait{5};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::regex kStopLine(R"( \d\d [A-Z][a-z]+ \d{4} , time \d\d:\d\d , ZIVAZO stopped\.)");
const std::regex kStartLine(R"( \d\d [A-Z][a-z]+ \d{4} , time \d\d:\d\d , starting ZIVAZO)");

std::string case_command_line(const Folder& run, const std::string& control) {
    return run.dir.string() + "|" + run.dir.string() + "|/usr/share/sorvane/atoms|" + control +
           "|case.log|case.abr";
}

TEST(ZivazoProgram, WrongCommandLineIsRefusedTouchingNothing) {
    const std::vector<std::vector<std::string>> lines{
        {}, {"a|b|c"}, {"a|b|c|d||f"}, {"a|b|c|d|e|f|g"}, {"a", "b", "c", "d", "e", "f"}};
    for (const auto& args : lines) {
        Folder run("wrong");
        EngineRun child(args, run.dir);
        EXPECT_NE(child.wait(), 0);
        EXPECT_EQ(child.err(), "Cannot execute Zivazo, wrong command line passed\n");
        EXPECT_EQ(child.out(), "");
        EXPECT_TRUE(run.entries().empty());
    }
}

TEST(ZivazoProgram, OverLongScratchPathIsRefused) {
    Folder run("longpath");
    const std::string scratch = "/" + std::string(100, 's');
    EngineRun child({run.dir.string() + "|" + scratch + "|/d|c.ctr|c.log|c.abr"}, run.dir);
    EXPECT_NE(child.wait(), 0);
    EXPECT_EQ(child.err(), "Path to scratch directory " + scratch +
                               "/\nhas too many symbols. Limited to 100 characters.\n");
    EXPECT_EQ(child.out(), "");
}

// INPINFO ihi chooses the flex mode, whose control strings know no run
// keyword imw: the run ends before it reads or writes a file.
TEST(ZivazoProgram, ControlFileChoosesTheMode) {
    struct Case {
        std::string inpinfo, runmode, line;
    };
    const Case cases[] = {
        {"ihi", "imw", " RUNMODE string not recognized!"},
    };
    for (const auto& c : cases) {
        Folder run("mode");
        run.write("case.ctr", run.path("case") + "\n" + c.inpinfo + "\n" + c.runmode + "\n");
        EngineRun child({case_command_line(run, "case.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.runmode;
        auto lines = lines_of(child.out());
        ASSERT_EQ(lines.size(), 23u) << child.out();
        EXPECT_TRUE(std::regex_match(lines[20], kStartLine)) << lines[20];
        EXPECT_EQ(lines[21], c.line);
        EXPECT_TRUE(std::regex_match(lines[22], kStopLine)) << lines[22];
        EXPECT_EQ(child.err(), "");
        EXPECT_EQ(run.entries(), std::vector<std::string>{"case.ctr"});
    }
}

TEST(ZivazoProgram, SeveralArgumentsMakeOneCommandLine) {
    Folder run("args");
    fs::create_directories(run.dir / "my dir");
    const std::string work = (run.dir / "my dir").string();
    std::ofstream(run.dir / "my dir" / "case.ctr") << "case\nqmc\nscf\n";
    // "<folder>/my" and "dir|...": the blank between them comes back.
    const std::string first = run.dir.string() + "/my";
    EngineRun child({first, "dir|" + work + "|/d|case.ctr|case.log|case.abr"}, run.dir);
    EXPECT_EQ(child.wait(), 1);
    EXPECT_NE(child.out().find("\nRUNMODE string contains errors.\n"), std::string::npos) << child.out();
}

TEST(ZivazoProgram, FatalInputFaultsEndWithTheStopLine) {
    struct Case {
        std::string name;
        std::string control;  // empty: no control file
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"missing control file", "",
         {" Terminated in <VEKINP>:", " Control file case.ctr not found.", " Set to <<terminal>> for terminal input.", " "}},
        {"blank project", "\nini\nscf\n",
         {" Terminated in <VEKINP>:", " Project string is blank.",
          " It should contain project title and its location", " "}},
        {"no mode", "case\nstr+hop\nscf\n", {" Input stream not recognized"}},
    };
    for (const auto& c : cases) {
        Folder run("fatal");
        if (!c.control.empty()) run.write("case.ctr", c.control);
        EngineRun child({case_command_line(run, "case.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.name;
        auto lines = lines_of(child.out());
        ASSERT_GE(lines.size(), c.tail.size() + 1) << c.name;
        std::vector<std::string> tail(lines.end() - static_cast<long>(c.tail.size()) - 1, lines.end() - 1);
        EXPECT_EQ(tail, c.tail) << c.name;
        EXPECT_TRUE(std::regex_match(lines.back(), kStopLine)) << c.name;
    }
}

TEST(ZivazoProgram, TerminalReadsTheThreeLinesFromStandardInput) {
    Folder run("terminal");
    EngineRun child({case_command_line(run, "terminal")}, run.dir);
    ASSERT_TRUE(child.wait_for_output(" PROJECT? ", kPromptWait));
    child.send(run.path("case") + "\n");
    ASSERT_TRUE(child.wait_for_output(" INPINFO? ", kPromptWait));
    child.send("qmc\nscf\n");
    EXPECT_EQ(child.wait(), 1);
    EXPECT_NE(child.out().find(" PROJECT?  INPINFO?  RUNMODE? "), std::string::npos) << child.out();
    EXPECT_NE(child.out().find("\nRUNMODE string contains errors.\n"),
              std::string::npos)
        << child.out();
}

// The abort file appears while the engine waits for its input; the next
// poll deletes it and ends the run as an abort.
TEST(ZivazoProgram, AbortFileCreatedDuringTheRunStopsIt) {
    Folder run("abort");
    EngineRun child({case_command_line(run, "terminal")}, run.dir);
    ASSERT_TRUE(child.wait_for_output(" PROJECT? ", kPromptWait));
    run.write("case.abr", "Abort Zivazo");
    child.send("case\nini\nscf\n");
    EXPECT_EQ(child.wait(), 0);
    auto lines = lines_of(child.out());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " PROJECT?  INPINFO?  RUNMODE?  Aborted.");
    EXPECT_TRUE(std::regex_match(lines.back(), kStopLine));
    EXPECT_FALSE(fs::exists(run.path("case.abr")));
}

// A working folder that does not exist is refused before anything is read:
// the run never falls back on same-named files in the caller's folder.
TEST(ZivazoProgram, MissingWorkingFolderIsRefused) {
    Folder run("nowork");
    run.write("case.ctr", "case\nini\nscf\n");  // in the caller's folder only
    const std::string missing = run.path("gone");
    EngineRun child({missing + "|" + run.dir.string() + "|/d|case.ctr|case.log|case.abr"}, run.dir);
    EXPECT_EQ(child.wait(), 2);
    EXPECT_EQ(child.err().rfind("Cannot change to the working directory " + missing + ":\n", 0), 0u) << child.err();
    EXPECT_EQ(child.out(), "");
}

// Abort names that address the run's own files: the control file is
// refused at start, INIFILE once the project is known; neither is deleted.
TEST(ZivazoProgram, AbortNameOfARunFileIsRefusedAndTheFileKept) {
    struct Case {
        std::string abort;
        int status;
        std::string says;  // on standard error (status 2) or output (status 1)
    };
    const Case cases[] = {
        {"case.ctr", 2, "The abort file case.ctr is the control file case.ctr."},
        {"case.ini", 1, "The abort file case.ini is the run's file case.ini."},
    };
    for (const auto& c : cases) {
        Folder run("abortname");
        run.write("case.ctr", "case\nini\nscf\n");
        run.write("case.ini", "trace=false\n");
        EngineRun child({run.dir.string() + "|" + run.dir.string() + "|/d|case.ctr|case.log|" + c.abort}, run.dir);
        EXPECT_EQ(child.wait(), c.status) << c.abort;
        const std::string said = c.status == 2 ? child.err() : child.out();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_TRUE(fs::exists(run.path("case.ctr"))) << c.abort;
        EXPECT_TRUE(fs::exists(run.path("case.ini"))) << c.abort;
    }
}

// ---- the zivazo mode ------------------------------------------------------

// The copper example, copied as it is, or (`set_up_only`) with run level
// struc, which ends the run normally after the set-up and the structure
// constants: the tests of the set-up need not wait for a self-consistent run.
Folder copper_folder(const std::string& inpinfo, const std::string& runmode, bool set_up_only = true) {
    Folder run("band");
    copy_example(run, "cu", set_up_only ? Edits{{"lift = SCF", "lift = Struc"}} : Edits{});
    run.write("cu.ctr", "cu\n" + inpinfo + "\n" + runmode + "\n");
    return run;
}

// The copper example runs through the whole input phase (control strings,
// INIFILE, STRFILE, storage check, echoes) and the set-up steps; asked for
// the impurity method, it goes on to the exact-diagonalisation step, which
// without a HUBFILE has no impurity model to solve and ends normally.
TEST(ZivazoBandMode, InputPhaseRunsAndTheImpurityMethodEndsInTheExactDiagonalisationStep) {
    Folder run = copper_folder("ini+str+scs", "con+scf", false);
    {
        std::string ini = read_file(run.path("cu.ini"));
        const auto p = ini.find("fulpot = PLW");
        ASSERT_NE(p, std::string::npos);
        ini.replace(p, 12, "fulpot = IMP");
        run.write("cu.ini", ini);
    }
    EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(child.wait(), 0);
    const std::string out = child.out();
    EXPECT_NE(out.find("Message from <STORAGE>::\nStructure constants CONFILE cu.con"), std::string::npos) << out;
    EXPECT_NE(out.find(" Cell Volume ="), std::string::npos) << out;
    const auto lines = lines_of(out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(out.find("\n Exact diagonalization finished\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
    // Every set-up step ran, in its order, each closed before the next.
    std::size_t from = 0;
    for (const char* step : {"MakeATM ", "MakeGRP ", "MakeSYM ", "MakeSMT ", "MakeFFT ", "MakePLW ", "MakeSCF ", "MakeHAN ",
                             "MakeTEI ", "MakeENV ", "MakeTTR ", "ReadHUB ", "ReadHOP ", "ReadPNT ", "MakeUPG "}) {
        const auto started = out.find("***** " + std::string(step) + " started ;", from);
        const auto finished = out.find("***** " + std::string(step) + " finished;", from);
        ASSERT_NE(started, std::string::npos) << step;
        ASSERT_NE(finished, std::string::npos) << step;
        EXPECT_LT(started, finished) << step;
        from = finished;
    }
    // The fcc crystal has the full cubic group; its density keeps the
    // cubic harmonics of l = 0, 4 and 6.
    EXPECT_NE(out.find(" Group elements discovered for lattice :  48"), std::string::npos) << out;
    EXPECT_NE(out.find(" l= 4 ; m=   -4   0   4\n l= 6 ; m=   -4   0   4\n"), std::string::npos) << out;
    // The impurity method works with space-filling spheres: the
    // Wigner-Seitz radius (3 a^3 / 16 pi)^(1/3) of the fcc cell.
    EXPECT_NE(out.find(" MT-sphere is now set to the  value =   2.666013"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(run.path("cu.atm")));  // not asked for
    EXPECT_TRUE(std::regex_match(lines.back(), kStopLine));
}

// Without a stored density the run builds one from free copper atoms: the
// overlapping atoms hold the 29 electrons of the cell to within the
// spill-over of their tails (the renormalisation stays within 1e-4 of 1),
// and a fair part of them lies between the spheres.  A second run finds
// that stored density and reads it instead of building another.
TEST(ZivazoBandMode, StartingDensityFromFreeAtomsHoldsTheCellCharge) {
    Folder run = copper_folder("ini+str+scs", "con+scf");
    {
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 0);
        const std::string out = child.out();
        ASSERT_NE(out.find(" Start building initial charge density:"), std::string::npos) << out;
        EXPECT_NE(out.find(" Charge checking:     29.00000     29.00000 Cu        ;"), std::string::npos) << out;
        EXPECT_NEAR(first_number_after(out, " Charge  found in elementary  cell"), 29.0, 3e-3);
        EXPECT_NEAR(first_number_after(out, " Renormalization of the density is"), 1.0, 1e-4);
        const double qint = first_number_after(out, " Charge in the interstitial region");
        EXPECT_GT(qint, 0.1);
        EXPECT_LT(qint, 2.0);
        EXPECT_NE(out.find("***** MakeSCF  finished;"), std::string::npos) << out;
    }
    const std::string stored = read_file(run.path("cu.scs"));
    EXPECT_FALSE(stored.empty());
    // The run's density file starts as the stored one.
    EXPECT_EQ(read_file(run.path("cu.scf")), stored);

    EngineRun again({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(again.wait(), 0);
    EXPECT_EQ(again.out().find(" Start building initial charge density:"), std::string::npos) << again.out();
    EXPECT_NE(again.out().find(" Start reading SCFFILE:"), std::string::npos);
    EXPECT_NE(again.out().find("***** MakeSCF  finished;"), std::string::npos);
    EXPECT_EQ(read_file(run.path("cu.scs")), stored);
}

// A stored density that cannot be read stops the set-up naming the file and
// its line, and the file stays as it was.
TEST(ZivazoBandMode, DamagedStoredDensityStopsTheRun) {
    Folder run = copper_folder("ini+str+scs", "con+scf");
    run.write("cu.scs", "last good density\n");
    EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(child.wait(), 1);
    const std::string out = child.out();
    EXPECT_NE(out.find("Terminated in <READSCF>:\nStored density file SCFFILE cu.scs\nline 1:"), std::string::npos) << out;
    EXPECT_EQ(out.find(" Start building initial charge density:"), std::string::npos);
    EXPECT_EQ(read_file(run.path("cu.scs")), "last good density\n");
}

// A copy of an example with some INIFILE lines replaced, run without the
// terminal questions.
Folder example_folder(const std::string& name, const Edits& edits) {
    Folder run("band");
    copy_example(run, name, edits);
    return run;
}

std::vector<int> shell_sizes(const std::string& out) {
    std::vector<int> sizes;
    const std::regex shell(R"( # of atoms in shell +\d+ is +(\d+)\. Neighbors::)");
    for (std::sregex_iterator it(out.begin(), out.end(), shell), end; it != end; ++it) sizes.push_back(std::stoi((*it)[1]));
    return sizes;
}

// The k-mesh and the clusters of fcc Cu and bcc Fe (spin-polarised):
// irreducible points of the Gamma-centred meshes as spglib reduces them
// (tests/reference/irreducible_kpoints.py), and the neighbour shells within
// 1.45 a, 12 + 6 + 24 + 12 = 54 sites in fcc and 8 + 6 + 12 = 26 in bcc.
TEST(ZivazoBandMode, KMeshAndClustersOfTheCubicExamples) {
    struct Case {
        std::string example;
        Edits edits;
        int kpoints;
        std::vector<int> shells;
    };
    const Case cases[] = {
        {"cu", {{"lift = SCF", "lift = Struc"}, {"par0 = 6.822", "par0 = 6.822\nrcls = 1.45"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 4 4 4"}}, 8, {12, 6, 24, 12}},
        {"cu", {{"lift = SCF", "lift = Struc"}, {"par0 = 6.822", "par0 = 6.822\nrcls = 1.45"}}, 145, {12, 6, 24, 12}},
        {"fe", {{"par0 = 5.42", "par0 = 5.42\nrcls = 1.45"}}, 256, {8, 6, 12}},
    };
    for (const auto& c : cases) {
        Folder run = example_folder(c.example, c.edits);
        EngineRun child({command_line(run, c.example, c.example + ".ctr")}, run.dir);
        child.wait();
        const std::string out = child.out();
        ASSERT_NE(out.find("***** MakeTTR  finished;"), std::string::npos) << out;
        EXPECT_NEAR(first_number_after(out, " K-points generated  for main valence panel:"), c.kpoints, 0.0) << c.example;
        EXPECT_EQ(shell_sizes(out), c.shells) << c.example;
    }
}

// The band workbench names HUBFILE and HOPFILE even for a plain run: a
// plain-scheme HUBFILE (and an lda+u one without correlated states) and an
// empty tight-binding basis pass through their steps; an unknown scheme is
// refused at the storage check, naming it, and a DMFT scheme without its
// mesh settings (rat-dmft with no temperature for its Matsubara mesh) at the
// HUBFILE read, each with HUBFILE untouched.
TEST(ZivazoBandMode, WorkbenchModelFilesOfAPlainRun) {
    struct Case {
        std::string scheme;
        bool passes;
        std::string says;
        bool before_atoms = false;  // refused before the atoms' step
    };
    const Case cases[] = {
        {"LDA", true, " <<<--- HUBFILE READ --->>>"},
        {"LDA+U", true, " <<<--- HUBFILE READ --->>>"},
        {"RAT-DMFT", false, " T should not be 0 if grid=IMAG"},
        {"LDA+X", false, " Wrong <<scheme>> keyword in HUBFILE", true},
    };
    for (const auto& c : cases) {
        Folder run = copper_folder("ini+str+scs+hop+hub", "con+scf");
        const std::string hub = "<FILE=HUBFILE, INPUT=MODERN>\n<section=ctrl>\nscheme = " + c.scheme + "\n";
        run.write("cu.hub", hub);
        run.write("cu.hop", "<FILE=HOPFILE, INPUT=MODERN>\n<section=ctrl>\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), c.passes ? 0 : 1);
        const std::string out = child.out();
        EXPECT_NE(out.find(c.says), std::string::npos) << c.scheme << out;
        EXPECT_EQ(out.find("***** ReadHOP  finished;") != std::string::npos, c.passes) << c.scheme << out;
        if (c.passes) {
            EXPECT_NE(out.find(" Tight-binding basis set::   ,total # =     0"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("***** MakeATM  started ;") == std::string::npos, c.before_atoms) << out;
            EXPECT_EQ(read_file(run.path("cu.hub")), hub);
        }
    }
}

// Run level struc: the set-up, then the structure constants, and a normal
// end.  The tail-energy check meets its closest |k+G|^2 at k = G = 0, where
// the distance to kappa^2 is -E (a / 2 pi)^2 for each tail energy E; a
// second run reuses the stored CONFILE.
TEST(ZivazoBandMode, StructureLevelEndsAfterTheStructureConstants) {
    Folder run = example_folder("cu", {{"lift = SCF", "lift = Struc"}});
    const auto run_once = [&] {
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 0) << child.out();
        return child.out();
    };
    const std::string out = run_once();
    EXPECT_NE(out.find("***** Strmsh   finished;"), std::string::npos) << out;
    EXPECT_NE(out.find("***** Scrcon   finished;"), std::string::npos) << out;
    EXPECT_NE(out.find("No band structure calculation"), std::string::npos) << out;
    const double scale = std::pow(6.822 / (2.0 * M_PI), 2);
    EXPECT_NEAR(first_number_after(out, " Minimum difference between |k+G|^2 and kappa1^2 is"), 0.1 * scale, 1e-6);
    EXPECT_NEAR(first_number_after(out, " Minimum difference between |k+G|^2 and kappa2^2 is"), 1.0 * scale, 1e-6);
    ASSERT_TRUE(fs::exists(run.path("cu.con")));
    const std::string confile = read_file(run.path("cu.con"));

    const std::string again = run_once();
    EXPECT_EQ(again.find("cannot be found. It will be created."), std::string::npos) << again;
    EXPECT_EQ(read_file(run.path("cu.con")), confile);
}

// A project string with a folder names the run's files in that folder;
// its scratch files stay in the scratch folder under the case name alone:
// what is left there after the orderly stop is the Madelung file that
// later runs of the case reuse.
TEST(ZivazoBandMode, ProjectStringWithAFolderKeepsScratchFilesInTheScratchFolder) {
    Folder run = example_folder("cu", {{"lift = SCF", "lift = Struc"}, {"fulpot = PLW", "fulpot = ASA"}});
    Folder work("work"), scratch("scratch");
    work.write("cu.ctr", run.path("cu") + "\nini+str+scs\ncon+scf\n");
    EngineRun child({work.dir.string() + "|" + scratch.dir.string() + "/|" + SORVANE_STAGE_DIR +
                     "/share/sorvane/Nuvrel/|cu.ctr|cu.log|cu.abr"},
                    work.dir);
    EXPECT_EQ(child.wait(), 0) << child.out();
    EXPECT_NE(child.out().find("***** Strmsh   finished;"), std::string::npos) << child.out();
    EXPECT_TRUE(fs::exists(run.path("cu.con")));
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"cu.mad"});
}

// A sort that no atom of the structure takes, with its radius given, runs
// through the set-up and the loop and changes nothing: the energies of the
// first iterations are those of the example without it.
TEST(ZivazoBandMode, SortWithoutAtomsChangesNothing) {
    auto energies = [](const Edits& edits) {
        Folder run = example_folder("cu", edits);
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 3) << child.out();
        return numbers_after(child.out(), " *       TOTAL ENERGY    =");
    };
    const Edits two = {{"niter1 = 30", "niter1 = 2"}};
    const Edits with_sort = {{"niter1 = 30", "niter1 = 2"},
                             {"nsort = 1", "nsort = 2"},
                             {"<section=ffts>", "<section=sort>\nname = Ag\nznuc = 47\nsmts = 2.4\n<section=ffts>"}};
    const std::vector<double> plain = energies(two), more = energies(with_sort);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(more, plain);
}

// PNTFILE asked for in RUNMODE is generated from the k-mesh: the 145
// irreducible points of the fcc 16-mesh, Gamma with its 48 operations and
// the weight of one point in 16^3; a later run that names it in INPINFO
// reads it back.
TEST(ZivazoBandMode, QPointFileFromTheKMesh) {
    Folder run = copper_folder("ini+str+scs", "con+scf+pnt");
    {
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        child.wait();
        EXPECT_NE(child.out().find("***** ReadPNT  finished;"), std::string::npos) << child.out();
    }
    const std::string pnt = read_file(run.path("cu.pnt"));
    EXPECT_NE(pnt.find(" Nqpnt   = 145 "), std::string::npos) << pnt;
    EXPECT_NE(pnt.find(" Qwgt    =      0.0002441 ; nGeq = 48 ; nSgq =  1\n"), std::string::npos) << pnt;
    run.write("cu.ctr", "cu\nini+str+scs+pnt\ncon+scf\n");
    EngineRun again({command_line(run, "cu", "cu.ctr")}, run.dir);
    again.wait();
    EXPECT_NE(again.out().find("***** ReadPNT  finished;"), std::string::npos) << again.out();
}

// Spin-polarised bcc Fe with atomic spheres: the free-atom start fills the
// sphere that has the cell's volume, so nothing is left between spheres,
// and the overlap of the neighbours' tails adds only a fraction of a
// percent to the 26 electrons before renormalisation.
TEST(ZivazoBandMode, AtomicSphereStartOfSpinPolarisedIron) {
    Folder run = example_folder("fe", {});
    EngineRun child({command_line(run, "fe", "fe.ctr")}, run.dir);
    child.wait();
    const std::string out = child.out();
    ASSERT_NE(out.find("***** MakeSCF  finished;"), std::string::npos) << out;
    EXPECT_NE(out.find(" Charge in elementary cell must be     26.0000000"), std::string::npos) << out;
    EXPECT_EQ(first_number_after(out, " Charge in the interstitial region"), 0.0);
    EXPECT_NEAR(first_number_after(out, " Renormalization of the density is"), 1.0, 1e-2);
    EXPECT_TRUE(fs::exists(run.path("fe.scs")));
}

// Copper with atomic spheres.  At run level bands (RUNMODE pot lowers it)
// the first iteration reads the stored density back, FullPOT makes its
// potential, the potential file gets it and the band pass runs on it; the
// potential zero puts the boundary potential of the one sphere at 0.  At
// run level scf the band pass goes on to the Fermi search and the run stops
// at the first step this build lacks, naming it.
TEST(ZivazoBandMode, AtomicSphereCopperGetsItsPotentialAndBands) {
    Folder run = example_folder("cu", {{"fulpot = PLW", "fulpot = ASA"}, {"niter1 = 30", "niter1 = 5"}});
    run.write("cu.ctr", "cu\nini+str+scs\ncon+scf+pot\n");
    {
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        std::size_t from = out.find("ITERATION   1");
        ASSERT_NE(from, std::string::npos) << out;
        for (const char* step : {"FullPOT ", "Bands   "}) {
            from = out.find("***** " + std::string(step) + " finished;", from);
            ASSERT_NE(from, std::string::npos) << step << out;
        }
        EXPECT_NE(out.find("No SCF loop", from), std::string::npos) << out;
        // The closing report shows the radius MakeSMT found: in the
        // atomic-sphere method the sphere of the cell's volume a^3/4.
        const double s_ws = std::cbrt(3.0 * std::pow(6.822, 3) / 4.0 / (4.0 * M_PI));
        EXPECT_NEAR(first_number_after(out.substr(out.find("No SCF loop")), " S   ="), s_ws, 1e-6) << out;
    }
    const std::string path = run.path("cu.pot");
    // The potential must be attractive inside the sphere and its spherical
    // part vanish at the sphere boundary.
    auto check_potential = [&path] {
        const auto pot = density::parse_data_file(read_file(path), path, density::DataFileKind::potential);
        ASSERT_EQ(pot.natom, 1);
        ASSERT_FALSE(pot.rho_mt.empty());
        ASSERT_EQ(pot.harmonics[0].front(), 1);  // the spherical part first
        const auto& v = pot.rho_mt[0];
        EXPECT_NEAR(v.back().real() / std::sqrt(4 * M_PI), 0.0, 1e-10);
        EXPECT_LT(v[v.size() / 2].real(), 0.0);
    };
    check_potential();

    // A full iteration writes the potential back after the Response step,
    // whether or not the run names a potential file.
    std::filesystem::remove(path);
    run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
    const std::string start_density = read_file(run.path("cu.scf"));
    EngineRun scf({command_line(run, "cu", "cu.ctr")}, run.dir);
    // Five iterations do not converge copper from the atomic start: the run
    // ends at its bound with the status that says so.
    EXPECT_EQ(scf.wait(), 3);
    const std::string out = scf.out();
    ASSERT_TRUE(std::filesystem::exists(path)) << out;
    check_potential();
    // Without a response task the Response step passes through.
    EXPECT_NE(out.find("***** Response finished;"), std::string::npos) << out;
    const std::size_t gamma = out.find(" Energy bands at the Gamma-point are\n");
    ASSERT_NE(gamma, std::string::npos) << out;
    // Eleven valence electrons: the lowest band at Gamma is the s band, below
    // the threefold d level.
    std::istringstream bands(out.substr(gamma + 38, 80));
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    bands >> e1 >> e2 >> e3 >> e4;
    EXPECT_LT(e1, e2);
    EXPECT_DOUBLE_EQ(e2, e3);
    EXPECT_DOUBLE_EQ(e3, e4);
    EXPECT_NE(out.find(" Number of iterations exceeded in the SCF1 loop"), std::string::npos) << out;
    EXPECT_EQ(out.find("is not available in this build."), std::string::npos) << out;
    // FullRHO builds the new valence density from the symmetrised band sums.
    // The band sums hold the eleven electrons exactly (the eigenvectors are
    // normalised with the full overlap); the sphere density lacks the
    // envelope part of that overlap and the tails beyond the one-centre
    // expansion, which in the atomic-sphere approximation is a few tenths of
    // a percent: the charge found before the renormalisation must be 11
    // within 1 %, and the renormalisation must bring it back to 11.
    auto number_after = [&out](const std::string& label) { return first_number_after(out, label); };
    const double must = number_after(" Valence charge in whole  elementary cell  must be");
    const double found = number_after(" Valence charge  found  via fourier  transform  is");
    const double factor = number_after(" Renormalization coefficient of the val.density is");
    EXPECT_DOUBLE_EQ(must, 11.0);
    EXPECT_NEAR(found, 11.0, 0.11);
    EXPECT_NEAR(found * factor, 11.0, 1e-5);
    // Nothing the new density or its core gave is not finite.
    EXPECT_FALSE(std::regex_search(out.substr(out.find("FullRHO  started")), std::regex(R"(\b(nan|NaN|inf|Inf)\b)")))
        << out;

    // The Energy step on the new density.  The kinetic energy is the
    // eigenvalue sums less the potential energy of the input potential, to
    // the rounding of the printed digits.
    const double band = number_after(" *       BAND ENERGY     =");
    const double core = number_after(" *       CORE ENERGY     =");
    const double potential = number_after(" *       POTENTIAL ENERGY=");
    const double kinetic = number_after(" *       KINETIC ENERGY  =");
    const double total = number_after(" *       TOTAL ENERGY    =");
    EXPECT_NEAR(kinetic, band + core - potential, 1e-9);
    // The core energy is the sum of the deep-core levels the core step of
    // this iteration found, times their occupations.
    double level_sum = 0.0;
    const std::regex level(R"(\n  \S+\s+\d+\s+\d+\s+\d+/2\s+(\d+)\s+(\S+)\s+; deepcore)");
    const std::size_t first_core = out.find("***** RenCOR   started");
    const std::string cores = out.substr(first_core, out.find("***** RenCOR   finished", first_core) - first_core);
    for (std::sregex_iterator m(cores.begin(), cores.end(), level), end; m != end; ++m)
        level_sum += std::stod((*m)[1]) * std::stod((*m)[2]);
    EXPECT_NEAR(core, level_sum, 1e-3);
    EXPECT_LT(level_sum, -1000.0);
    // Total energies of different methods differ, but not by more than
    // about one Rydberg for copper at the same functional; the first
    // iteration from the atomic start is within that of the converged
    // all-electron reference.
    std::ifstream reference(SORVANE_LAPW_REFERENCE);
    std::string name;
    double reference_total = std::nan("");
    for (std::string line; std::getline(reference, line);) {
        std::istringstream fields(line);
        if (fields >> name && name == "cu.total_energy") fields >> reference_total;
    }
    ASSERT_TRUE(std::isfinite(reference_total));
    EXPECT_NEAR(total, reference_total, 1.0);

    // The mixed density the last iteration wrote back: in the one atomic
    // sphere it holds the nuclear charge, so its valence part (less the
    // core charge the core step reports) is the electron count.  The radial
    // mesh is r_i = b (exp(a i) - 1); Simpson's rule in i integrates it to
    // far below the tolerance.
    {
        const std::string scf_path = run.path("cu.scf");
        const auto rho = density::parse_data_file(read_file(scf_path), scf_path, density::DataFileKind::density);
        ASSERT_EQ(rho.natom, 1);
        ASSERT_EQ(rho.harmonics[0].front(), 1);
        const auto& r = rho.r[0];
        const auto& f = rho.rho_mt[0];
        ASSERT_EQ(f.size(), r.size());
        ASSERT_EQ(r.size() % 2, 1u);
        const double zcor = number_after("; Zcor=");
        EXPECT_NEAR(sphere_charge(r, f) - zcor, must, 1e-6);
    }

    // The iterations after the first run on mixed densities.  Each total
    // energy is finite; the second is within a few hundredths of a Rydberg
    // of the all-electron value (0.01 Ry in this build), where a density
    // spoilt by the mixing or the write-back would be off by Rydbergs.  The
    // Broyden steps are not monotone in the energy (their order moves with
    // the atomic data and the mixing), but none comes near a Rydberg, and
    // the density measure falls below that of the first iteration.
    std::vector<double> totals, measures;
    for (std::size_t at = out.find(" *       TOTAL ENERGY    ="); at != std::string::npos;
         at = out.find(" *       TOTAL ENERGY    =", at + 1))
        totals.push_back(std::stod(out.substr(at + 26, 24)));
    const std::string measure_label = " Charge Density Self-Consistency=";
    for (std::size_t at = out.find(measure_label); at != std::string::npos; at = out.find(measure_label, at + 1))
        measures.push_back(std::stod(out.substr(at + measure_label.size(), 16)));
    ASSERT_EQ(totals.size(), 5u) << out;
    ASSERT_EQ(measures.size(), 5u) << out;
    for (const double e : totals) EXPECT_TRUE(std::isfinite(e));
    EXPECT_NEAR(totals[1], reference_total, 0.05);
    std::vector<double> changes;
    for (std::size_t i = 1; i < totals.size(); ++i) changes.push_back(std::abs(totals[i] - totals[i - 1]));
    for (const double c : changes) EXPECT_LT(c, 0.5);
    EXPECT_LT(measures.back(), measures.front());

    // A total energy is a function of the density it starts from: a second
    // run from the same stored density gives the same energy, digit for
    // digit.
    {
        std::ofstream restore(run.path("cu.scf"), std::ios::binary | std::ios::trunc);
        restore << start_density;
    }
    EngineRun again({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(again.wait(), 3);
    const std::string repeated = again.out();
    auto total_line = [](const std::string& listing) {
        const std::size_t at = listing.find(" *       TOTAL ENERGY    =");
        return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at) - at);
    };
    EXPECT_FALSE(total_line(out).empty());
    EXPECT_EQ(total_line(repeated), total_line(out)) << repeated;
}

TEST(ZivazoBandMode, AtomicDataFileWhenAskedFor) {
    Folder run = copper_folder("ini+str+scs", "con+scf+atm");
    EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(child.wait(), 0);
    const auto atm = lines_of(read_file(run.path("cu.atm")));
    ASSERT_GE(atm.size(), 2u);
    EXPECT_EQ(atm[0], "<FILE=ATMFILE,INPUT=MODERN>");
    EXPECT_NE(read_file(run.path("cu.atm")).find("Cu        \n"), std::string::npos);
}

// A self-consistent run of the plane-wave method with the response scheme
// lrtscf (no polarizability shells) runs the Response step's band pass with
// its interstitial part in the first iterations and converges to the fixed
// point of the plain run: the same total energy to 2e-8 Ry.  Both runs
// stop at the density accuracy 1e-8: at the example's 1e-6 the two stops
// lie up to 3e-8 Ry apart on either side of the fixed point (plain 4.5e-9
// above it, the Response run 2.8e-8 below), at 1e-8 both within 1e-10.
// With spin-orbit coupling (spinor orbitals, lsco auto; a coarse mesh) the
// response records carry both spinor pairs and the change of xi L.S; the
// step was refused before.
TEST(ZivazoBandMode, ResponseStepConvergesToThePlainFixedPoint) {
    const auto last_total = [](const std::string& listing) {
        const std::string key = " *       TOTAL ENERGY    =";
        const auto at = listing.rfind(key);
        return at == std::string::npos ? 0.0 : std::stod(listing.substr(at + key.size(), 24));
    };
    struct Case {
        const char* what;
        Edits ini;
    };
    const Case cases[] = {
        {"scalar-relativistic", {{"epsrho = 1.0e-6", "epsrho = 1.0e-8"}}},
        {"spin-orbit coupling",
         {{"epsrho = 1.0e-6", "epsrho = 1.0e-8"},
          {"nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = 2"},
          {"name = Cu", "name = Cu\nsplit = 0.0"},
          {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder plain = copper_folder("ini+str+scs", "con+scf", false);
        plain.write("cu.ini", edited(read_file(plain.path("cu.ini")), c.ini));
        EngineRun plain_child({command_line(plain, "cu", "cu.ctr")}, plain.dir);
        ASSERT_EQ(plain_child.wait(), 0) << plain_child.out();
        const double e_plain = last_total(plain_child.out());

        Folder run = copper_folder("ini+str+scs+lrt", "con+scf", false);
        run.write("cu.ini", edited(read_file(run.path("cu.ini")), c.ini));
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 0);
        const std::string out = child.out();
        const auto response = out.find("Response started ");
        ASSERT_NE(response, std::string::npos) << out;
        for (const char* step : {"DelPot", "LrtBnd   finished", "LrtFrm", "ScrPot"})
            EXPECT_NE(out.find(step, response), std::string::npos) << step;
        // The weights' band table sums to the ground state's occupations and
        // densities of states at every k-point.
        EXPECT_NE(out.find("AL-states: TEST,TOSK,DOSK=="), std::string::npos) << out;
        EXPECT_EQ(out.find("IERR"), std::string::npos) << out;
        EXPECT_NE(out.find("Charge density convergence reached"), std::string::npos) << out;
        EXPECT_NE(e_plain, 0.0);
        EXPECT_NEAR(last_total(out), e_plain, 2e-8);
        EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=="), last_number_after(plain_child.out(), " EF,TOS,DOS=="),
                    1e-6);
        // The screened density, not the output density, goes to the mixing.
        const std::string measure = " Charge Density Self-Consistency=";
        EXPECT_LT(first_number_after(out, measure), 0.98 * first_number_after(plain_child.out(), measure));
    }
}

// The band mode's Response step refuses, at set-up, the frames its
// response is not made for: the overlap matrix of the spheres with the
// plane-wave method (its ground state rescales the density to the cell's
// electrons; the run otherwise diverges in a few iterations) and atomic
// spheres (whose response has no Coulomb field between the spheres; the run
// otherwise stops in the first Response step on the plane-wave smoothing),
// and a DMFT scheme of HUBFILE, whose DMFT step sums the bands with the
// self-energy (the run otherwise stops late, in the first Response step,
// with no band pass to screen with).
TEST(ZivazoBandMode, ResponseStepRefusesFramesWithoutAResponseAtSetUp) {
    struct Case {
        std::string frame, hub_scheme, says;
    };
    const Case cases[] = {
        {"fulpot = PLW\novrmat = asas", "", "INIFILE cu.ini, key ovrmat = asas with fulpot = PLW:\n"},
        {"fulpot = ASA", "", "INIFILE cu.ini, key fulpot = ASA:\n"},
        {"fulpot = PLW", "ima-dmft",
         "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = ima-dmft:\n"
         "the response pass takes the band states without the self-energy of a DMFT scheme,\n"},
    };
    for (const auto& [frame, hub_scheme, says] : cases) {
        Folder run = copper_folder(hub_scheme.empty() ? "ini+str+scs+lrt" : "ini+str+scs+lrt+hub", "con+scf");
        run.write("cu.ini", edited(read_file(run.path("cu.ini")), {{"fulpot = PLW", frame}}));
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n");
        if (!hub_scheme.empty())
            run.write("cu.hub", "<FILE=HUBFILE, INPUT=MODERN>\n<section=ctrl>\nscheme = " + hub_scheme + "\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << frame;
        const std::string out = child.out();
        EXPECT_NE(out.find(says), std::string::npos) << out;
        EXPECT_EQ(out.find("***** "), std::string::npos) << out;
    }
}

// An lda+u HUBFILE: U = 4 eV, J = 0.95 eV on the d shell `shell` (as
// "Cu@1::3d"), the double counting of the fully localised limit.
std::string lda_u_hubfile(const std::string& shell) {
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = lda+u\nncrl = 1\n<section=corr>\n"
           "cstate = " + shell + "\nf0 = 0.294\nf2 = 0.60155\nf4 = 0.37597\nsigmai = matnscf\n"
           "dcount = u(ns-a)\naconst = 0.5\n";
}

// bcc Fe (the magnon recipe's ground state on 6 x 6 x 6) from the free
// atoms, with HUBFILE text `hub` or none: the run with the Response step
// (`response`) or the plain mixing; its status and listing.
struct FeGround {
    int status = -1;
    std::string out;
};

FeGround fe_ground_from_the_free_atoms(const std::string& hub, bool response) {
    Folder run(std::string(hub.empty() ? "fe_" : "fe_u_") + (response ? "lrtscf" : "plain"));
    copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str"});
    run.write("fe.ini", edited(read_file(run.path("fe.ini")), {{"ndiv(:) = 12 12 12", "ndiv(:) = 6 6 6"}}));
    if (!hub.empty()) run.write("fe.hub", hub);
    run.write("fe.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n");
    run.write("r.ctr", std::string("fe\nini+str+scs") + (hub.empty() ? "" : "+hub") + (response ? "+lrt" : "") +
                           "\ncon+scf\n");
    EngineRun child(run, "fe", "r.ctr");
    FeGround r;
    r.status = child.wait();
    r.out = child.out();
    return r;
}

// The Response run reaches the plain run's moment and energy.
void expect_the_plain_state(const FeGround& plain, const FeGround& response) {
    const std::string moment = "Total magnetization found in elementary cell is";
    EXPECT_GT(last_number_after(plain.out, moment), 2.0);
    EXPECT_NEAR(last_number_after(response.out, moment), last_number_after(plain.out, moment), 1e-5);
    EXPECT_NEAR(last_number_after(response.out, "TOTAL ENERGY    ="), last_number_after(plain.out, "TOTAL ENERGY    ="),
                1e-7);
}

// bcc Fe with correlated 3d shells (U = 4 eV, J = 0.95 eV) and two spins,
// from the free atoms: the Response step reaches the plain mixing's state.
// The screened change is a Newton step and heads for the nearest fixed
// point, stable or not; in the first iterations, where the exchange
// splitting still grows, it turned the moment against the iteration's own
// change, and without the fallback to the plain mixing step on such
// iterations this run diverged (moment -1.7e95 muB, status 1; on 8 x 8 x 8
// it converged to a self-consistent state with -1.12 muB, 0.10 Ry above the
// ground state, status 0).  Once the moment has grown the screened change
// of the shells' moment points at the fixed point: on 8 x 8 x 8 from the
// LSDA density, input plus screened change gave 2.852, 2.838 and 2.838 for
// the converged 2.838 in the third to fifth iterations.
TEST(ZivazoBandMode, ResponseStepWithCorrelatedShellsAndTwoSpinsReachesThePlainState) {
    const std::string hub = lda_u_hubfile("Fe@1::3d");
    const FeGround plain = fe_ground_from_the_free_atoms(hub, false), response = fe_ground_from_the_free_atoms(hub, true);
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(response.status, 0) << response.out;
    EXPECT_NE(response.out.find("Response started "), std::string::npos) << response.out;
    EXPECT_NE(response.out.find(" the plain mixing takes the iteration's output density."), std::string::npos)
        << response.out;
    expect_the_plain_state(plain, response);
}

// Plain LSDA bcc Fe from the free atoms: the Response step reaches the plain
// mixing's state.  The spin channel's screening diverges at the Stoner
// instability of the unpolarised start; the second screened spin change was
// 28 times the iteration's own and took the moment from 0.98 to 14.8 muB,
// and the run went on to NaN (status 1) until the screened change was held
// to twice the iteration's own.
TEST(ZivazoBandMode, ResponseStepWithTwoSpinsFromTheFreeAtomsReachesThePlainState) {
    const FeGround plain = fe_ground_from_the_free_atoms("", false), response = fe_ground_from_the_free_atoms("", true);
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(response.status, 0) << response.out;
    EXPECT_NE(response.out.find("Response started "), std::string::npos) << response.out;
    EXPECT_NE(response.out.find(" (spin) times the iteration's own: held to  2.0 times."), std::string::npos)
        << response.out;
    expect_the_plain_state(plain, response);
}

// The Response steps of one lrtscf run, one entry per SCF iteration: the
// sub-step names and iteration banners in the order the listing prints
// them, and the number of memory-report lines.
struct ResponseListing {
    std::vector<std::vector<std::string>> order;
    std::vector<int> memory_lines;
    std::vector<std::string> blocks;
};

ResponseListing response_listing(const std::string& out) {
    ResponseListing r;
    const std::string begin = "***** Response started ", end = "***** Response finished";
    const std::regex item(R"(\n(?:\*\*\*\*\* (\S+) +started |(ITERATION +\d+)\n))");
    for (std::size_t at = out.find(begin); at != std::string::npos; at = out.find(begin, at + 1)) {
        const std::size_t stop = out.find(end, at);
        if (stop == std::string::npos) break;
        const std::string block = out.substr(at, stop - at);
        std::vector<std::string> names;
        for (std::sregex_iterator m(block.begin(), block.end(), item), none; m != none; ++m)
            names.push_back((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
        int memory = 0;
        for (std::size_t p = block.find(" Maximum memory allocated (Mbyte) =="); p != std::string::npos;
             p = block.find(" Maximum memory allocated (Mbyte) ==", p + 1))
            ++memory;
        r.order.push_back(names);
        r.memory_lines.push_back(memory);
        r.blocks.push_back(block);
    }
    return r;
}

// Aluminium on a coarse mesh with the response scheme lrtscf (no
// polarizability shells) converges to the plain run's fixed point: total
// energy within 2e-8 Ry, Fermi level within 1e-6 Ry.  Each active Response
// step prints its preparation sub-steps, then per response iteration the
// banner and the five sub-steps, with the memory lines between iterations;
// after two SCF iterations that each needed at most two response iterations
// (the default nitoff and lastit) the step does nothing for the rest of the
// run; and the run leaves no response or weight file behind.
TEST(ZivazoBandMode, ResponseStepOnAluminiumConvergesToThePlainFixedPoint) {
    const Edits coarse{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}};
    Folder plain("al_plain");
    copy_example(plain, "al", coarse);
    EngineRun plain_child(plain, "al", "al.ctr");
    ASSERT_EQ(plain_child.wait(), 0) << plain_child.out();
    const std::string plain_out = plain_child.out();
    ASSERT_TRUE(converged(plain_out)) << plain_out;

    Folder run("al_lrtscf");
    copy_example(run, "al", coarse);
    run.write("al.ctr", "al\nini+str+scs+lrt\ncon+scf\n");
    run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=0\n");
    EngineRun child(run, "al", "al.ctr");
    ASSERT_EQ(child.wait(), 0) << child.out();
    const std::string out = child.out();
    ASSERT_TRUE(converged(out)) << out;

    const std::string total = " *       TOTAL ENERGY    =", fermi = " EF,TOS,DOS==";
    EXPECT_NEAR(last_number_after(out, total), last_number_after(plain_out, total), 2e-8);
    EXPECT_NEAR(last_number_after(out, fermi), last_number_after(plain_out, fermi), 1e-6);
    // The step hands the screened density to the mixing: in the first
    // iteration the residual the mixing measures is the screened change,
    // smaller than the bare output-minus-input change of the plain run (a
    // metal screens the long-wavelength part of it).
    const std::string measure = " Charge Density Self-Consistency=";
    EXPECT_LT(first_number_after(out, measure), 0.98 * first_number_after(plain_out, measure));
    // The weights' band table sums to the ground state's occupations and
    // densities of states at every k-point.
    EXPECT_NE(out.find("AL-states: TEST,TOSK,DOSK=="), std::string::npos) << out;
    EXPECT_EQ(out.find("IERR"), std::string::npos) << out;

    const ResponseListing steps = response_listing(out);
    const std::size_t scf_iterations = numbers_after(out, total).size();
    ASSERT_EQ(steps.order.size(), scf_iterations) << out;
    // The response iterations of each SCF iteration, 0 where the step did
    // nothing; the step is off from the SCF iteration after the first two
    // consecutive ones of at most two response iterations.
    std::vector<int> counts;
    for (std::size_t k = 0; k < steps.order.size(); ++k) {
        const auto& names = steps.order[k];
        int n = 0;
        for (const std::string& name : names) n += name.rfind("ITERATION", 0) == 0;
        counts.push_back(n);
        if (names.empty()) {
            EXPECT_EQ(steps.blocks[k].find('\n'), steps.blocks[k].size() - 1) << steps.blocks[k];
            continue;
        }
        std::vector<std::string> expected{"DelStr", "ChiTet", "PolarZ"};
        for (int i = 1; i <= n; ++i) {
            expected.push_back("ITERATION" + std::string(i < 10 ? 3 : 2, ' ') + std::to_string(i));
            for (const char* sub : {"DelPot", "LrtBnd", "LrtCor", "LrtFrm", "ScrPot"}) expected.emplace_back(sub);
        }
        EXPECT_EQ(names, expected) << "SCF iteration " << k + 1;
        // Converged before the limit: the memory lines close every
        // iteration but the last.
        EXPECT_EQ(steps.memory_lines[k], n - 1) << "SCF iteration " << k + 1;
        const std::string rule(63, '=');
        EXPECT_NE(steps.blocks[k].find("\n\n" + rule + "\nITERATION   1\n" + rule + "\n\n***** DelPot   started "),
                  std::string::npos)
            << steps.blocks[k];
    }
    std::size_t off = counts.size();
    for (std::size_t k = 1; k < counts.size(); ++k)
        if (counts[k - 1] >= 1 && counts[k - 1] <= 2 && counts[k] >= 1 && counts[k] <= 2) {
            off = k + 1;
            break;
        }
    ASSERT_LT(off, counts.size()) << "the response never switched off";
    for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(counts[k] > 0, k < off) << "SCF iteration " << k + 1;

    // The same files as the plain run's, and the LRTFILE.
    std::vector<std::string> files = run.entries(), plain_files = plain.entries();
    plain_files.push_back("al.lrt");
    std::sort(files.begin(), files.end());
    std::sort(plain_files.begin(), plain_files.end());
    EXPECT_EQ(files, plain_files);
}

// The Response step with polarizability shells on the coarse aluminium:
// PolarZ sums the static polarizability of the set at q = 0 over the kept
// band pass, LRT_PLZCOUL makes its columns neutral, and ScrPot screens each
// output density with the set.  The screening is a screened residual, so
// the run must reach the plain run's fixed point (total energy within
// 2e-8 Ry, Fermi level within 1e-6 Ry).  The G = 0 column before its
// correction is the response to a constant shift: its charge is minus the
// density of states at the Fermi level of the band pass (the Fermi
// search's tetrahedron value printed just before), within 2 %.  With two
// shells the eight waves of the (111) star screen alike (the cubic group
// makes them one star) and by a dielectric constant above 1; the screened
// columns match the prediction of the stored polarizability ("<PRINT4>::
// ERROR IN SCREENED CHARGE" never printed).
TEST(ZivazoBandMode, ResponseStepWithPolarizabilityShellsReachesThePlainFixedPoint) {
    const Edits coarse{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}};
    Folder plain("al_plain_shells");
    copy_example(plain, "al", coarse);
    EngineRun plain_child(plain, "al", "al.ctr");
    ASSERT_EQ(plain_child.wait(), 0) << plain_child.out();
    const std::string plain_out = plain_child.out();
    ASSERT_TRUE(converged(plain_out)) << plain_out;
    const std::string total = " *       TOTAL ENERGY    =", fermi = " EF,TOS,DOS==";

    struct Case {
        int shells;
        int members;  // of the set at q = 0
    };
    for (const Case c : {Case{1, 1}, Case{2, 9}}) {
        SCOPED_TRACE("plzshl " + std::to_string(c.shells));
        Folder run("al_lrtscf_shells" + std::to_string(c.shells));
        copy_example(run, "al", coarse);
        run.write("al.ctr", "al\nini+str+scs+lrt\ncon+scf\n");
        run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n plzshl=" +
                                std::to_string(c.shells) + "\n");
        EngineRun child(run, "al", "al.ctr");
        ASSERT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        ASSERT_TRUE(converged(out)) << out;
        EXPECT_NEAR(last_number_after(out, total), last_number_after(plain_out, total), 2e-8);
        EXPECT_NEAR(last_number_after(out, fermi), last_number_after(plain_out, fermi), 1e-6);
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

        const ResponseListing steps = response_listing(out);
        int polarz = 0;
        for (const std::string& block : steps.blocks) {
            const std::size_t from = block.find("***** PolarZ   started"), to = block.find("***** PolarZ   finished");
            if (from == std::string::npos) continue;
            ++polarz;
            ASSERT_NE(to, std::string::npos) << block;
            const std::string step = block.substr(from, to - from);
            EXPECT_EQ(first_number_after(step, " Reciprocal lattice, # of vectors:"), c.members) << step;
            // The Fermi search of this SCF iteration's band pass.
            const double dos = last_number_after(out.substr(0, out.find(block)), fermi, 2);
            const std::size_t column = step.find(" From Pi( 1, 1) found charges");
            ASSERT_NE(column, std::string::npos) << step;
            const double pi0 = first_number_after(step.substr(column), " Density of States ------> (");
            EXPECT_NEAR(pi0, -dos, 0.02 * dos) << step;
            const std::vector<double> eps = numbers_after(step, " Dielectric Constant     = (");
            ASSERT_EQ(eps.size(), static_cast<std::size_t>(c.members)) << step;
            for (std::size_t j = 1; j < eps.size(); ++j) {
                EXPECT_GT(eps[j], 1.01) << step;
                EXPECT_NEAR(eps[j], eps[1], 1e-6 * eps[1]) << step;
            }
        }
        EXPECT_GE(polarz, 1) << out;
    }
}

TEST(ZivazoBandMode, RefusedControlStrings) {
    struct Case {
        std::string inpinfo, runmode, says;
    };
    const Case cases[] = {
        {"ini+str", "fat+dos", "\nNote only that KEYWORD2=fat cannot be combined"},
        {"ini+str+lrt", "scf", " LrtFile not recognozed!"},  // the file holds no "input=modern" line
    };
    for (const auto& c : cases) {
        Folder run = copper_folder(c.inpinfo, c.runmode);
        if (c.inpinfo.find("lrt") != std::string::npos) run.write("cu.lrt", "x\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.runmode;
        EXPECT_NE(child.out().find(c.says), std::string::npos) << child.out();
    }
}

// The supra mode reads its control strings, INIFILE, STRFILE and LRTFILE,
// runs its storage step, finds the space group, reads PNTFILE and SUPFILE,
// builds the k-mesh on the q-mesh and puts the dynamical matrices onto it;
// without EPIFILEs it stops there, naming the first missing one.  A refused
// control string, LRTFILE or a missing PNTFILE stops it earlier.
TEST(ZivazoSupraMode, SetUpRunsToTheFirstMissingFile) {
    struct Case {
        std::string inpinfo, runmode, scheme, says;
        bool pntfile = true, phnfiles = true;
        std::string coarse = "";  // coarse q-mesh divisions in PNTFILE
    };
    const std::string missing =
        "No EPIFILE for q-point 1: none of";
    const Case cases[] = {
        {"ini+str+lrt+sup+pnt", "supra: omg+out", "lrtscf", missing},
        {"ini+str+lrt+sup+pnt", "supra: omg", "lrtscf", missing},
        {"ini+str+lrt+sup+pnt", "supra: omg", "lrtscf", "\nQ-points file PNTFILE cu.pnt\n", false},
        // the dynamical matrix of the first irreducible coarse point is missing
        {"ini+str+lrt+sup+pnt", "supra: omg", "lrtscf",
         " File not found for q-point      1\n", true, false},
        // a coarse mesh finer than the k-mesh cannot be interpolated onto it
        {"ini+str+lrt+sup+pnt", "supra: omg", "lrtscf", " <SUP_READDYN> K-GRID and coarse Q-GRID MISMATCH", true, true,
         " ncdiv(:)= 8 8 8\n"},
        // the phonon scheme on copper's d basis at a negative tail energy
        {"ini+str+lrt+sup+pnt", "supra: omg", "phonons", " <READLRT>:: SET ILSB TO ILSB+1 IN <INIFILE>"},
        {"ini+str+hop", "supra: omg", "lrtscf", "\nINPINFO string contains errors."},
        {"ini+str+lrt", "supra: omg+dos", "lrtscf", "\nRUNMODE string contains errors."},
    };
    for (const auto& c : cases) {
        Folder run("supra");
        // The supra mode raises the basis cut-off by one unless INIFILE sets it.
        copy_example(run, "cu", Edits{{"lift = SCF", "lift = Struc"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 2"}});
        run.write("cu.ctr", "cu\n" + c.inpinfo + "\n" + c.runmode + "\n");
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=" + c.scheme + "\n");
        run.write("cu.out", "an old listing\n");
        if (c.pntfile) run.write("cu.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n" + c.coarse);
        // One PHNFILE per irreducible point of the coarse 4x4x4 mesh (8 for fcc).
        const std::string row = " (0,0),(0,0),(0,0)\n";
        for (int iq = 1; c.phnfiles && iq <= 8; ++iq)
            run.write("phn" + std::to_string(iq), " <FILE=PHNFILE,INPUT=MODERN>\n <SECTION=QPNT>\n 0 0 0\n <SECTION=DMAT>\n"
                                                      "! Elements: atom # 1 and # 1\n" + row + row + row);
        run.write("cu.sup", "<FILE=SUPFILE,INPUT=MODERN>\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.runmode;
        const std::string all = child.out() + read_file(run.path("cu.out"));
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        if (c.says == missing) {
            // fcc copper's 48 operations reduce the 4x4x4 q-mesh to 8 points,
            // and SUPFILE puts the k-mesh onto it in place of INIFILE's 16x16x16
            EXPECT_NE(all.find(" Q-points generated using nQdiv divisions  :    8"), std::string::npos) << all;
            EXPECT_NE(all.find(" K-points generated  for main valence panel:        8"), std::string::npos) << all;
            // every coarse point's file was read, in order
            EXPECT_NE(all.find(" Reading phn1\n"), std::string::npos) << all;
            EXPECT_NE(all.find(" Reading phn8\n"), std::string::npos) << all;
        }
        if (c.runmode.find("out") != std::string::npos) {
            // OUTFILE was asked for: the old one is gone, the new one holds the run
            EXPECT_EQ(read_file(run.path("cu.out")).find("an old listing"), std::string::npos);
            // LRTFILE was read, but the run stopped in its set-up: the file
            // keeps what the user wrote
            EXPECT_EQ(read_file(run.path("cu.lrt")).find("! Scheme phonons/magnons/lrtscf"), std::string::npos);
            EXPECT_NE(all.find(" cu.lrt: not written back"), std::string::npos) << all;
        }
    }
}

// The phonon mode reads its control strings, INIFILE, STRFILE, LRTFILE and
// its task string, makes its file plan and runs its twelve set-up steps,
// then the structure constants; without a q-point list (no PNTFILE in
// INPINFO) it stops at DelStr, naming the q-point it lacks.  Faults of the
// control strings and the file plan stop it before any step with their
// texts.
TEST(ZivazoPhononMode, SetUpRunsToTheQPointTables) {
    struct Case {
        std::string runmode, says;
        int status;
    };
    const std::string no_qpoint =
        " <PHONONS>:: q-point   1 is not in the q-point list of the run (0 points; PNTFILE in INPINFO gives them)!";
    const Case cases[] = {
        {"phonons: fstart+1+all", no_qpoint, 1},
        {"Phonons: scf", " RUNMODE string not recognized!", 1},
        {"phonons: fstart+1+0thz+ma1", " <RunTask>:: task not specified!", 1},
        {"phonons: fstart+1+a1m", " Too large string OmegaHi!", 1},
        {"phonons: fstart+../1+all", "QVEC", 1},
        {"phonons: dynmat+1+all", " <STORAGE>:: PHNFILE EXIST, DELETE IT !", 1},
    };
    // The phonon basis is one moment above the d basis, which has no
    // partner at copper's negative tail energy otherwise.
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    const Edits phonon_basis{{"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                             {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}};
    // The stored density the phonon runs start from: the ground state on
    // the same basis.
    Folder ground("phonons_ground");
    copy_example(ground, "cu", phonon_basis);
    EngineRun ground_run(ground, "cu", "cu.ctr");
    ASSERT_EQ(ground_run.wait(), 0) << ground_run.out();
    for (const auto& c : cases) {
        Folder run("phonons");
        Edits edits = phonon_basis;
        edits.insert(edits.begin(), {"lift = SCF", "lift = Struc"});
        copy_example(run, "cu", edits);
        fs::copy_file(ground.path("cu.scf"), run.path("cu.scs"));
        run.write("cu.ctr", "cu\nini+str+scs+lrt\n" + c.runmode + "\n");
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=file>\n outfile=STDOUT\n");
        run.write("phn1", "an earlier dynamical matrix\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), c.status) << c.runmode;
        const std::string out = child.out();
        EXPECT_NE(out.find(c.says), std::string::npos) << c.runmode << "\n" << out;
        if (c.says != no_qpoint) {
            EXPECT_EQ(out.find("***** "), std::string::npos) << c.runmode << "\n" << out;
            continue;
        }
        // The twelve set-up steps, then StrMsh, ScrCon and DelStr, in order,
        // each closed before the next.
        std::size_t at = 0;
        for (const char* step : {"MakeATM ", "MakeGRP ", "MakeSYM ", "MakeSMT ", "MakeFFT ", "MakePLW ", "MakeSCF ",
                                 "MakeHAN ", "MakeTEI ", "MakeTTR ", "ReadHUB ", "ReadPNT ", "StrMsh  ", "ScrCon  "}) {
            at = out.find("***** " + std::string(step) + " started ", at);
            ASSERT_NE(at, std::string::npos) << step << "\n" << out;
            at = out.find("***** " + std::string(step) + " finished", at);
            ASSERT_NE(at, std::string::npos) << step << "\n" << out;
        }
        EXPECT_LT(at, out.find("***** DelStr   started "));
        EXPECT_LT(out.find("***** DelStr   started "), out.find(c.says));
        for (const char* absent : {"MakeENV", "ReadHOP", "MakeUPG", "FulPot"})
            EXPECT_EQ(out.find(std::string("***** ") + absent), std::string::npos) << absent;
    }
}

// The copper example's INIFILE, written for the band mode (s p d lists,
// lmaxb from the data file), is refused by the phonon mode, which raises
// lmaxb to 3: the stop names the sort, the file, the short keys, the data
// file's f values and the lmaxb to set, and the INIFILE stays as it was.
// Set up as the stop says, the run goes on (SetUpRunsToTheQPointTables).
TEST(ZivazoPhononMode, RefusesTheBandModesCopperInifileSayingWhatToAdd) {
    Folder run("phonons");
    copy_example(run, "cu", Edits{{"lift = SCF", "lift = Struc"}});
    run.write("cu.ctr", "cu\nini+str+scs+lrt\nphonons: fstart+1+all\n");
    run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=file>\n outfile=STDOUT\n");
    const std::string ini = read_file(run.path("cu.ini"));
    EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
    EXPECT_EQ(child.wait(), 1);
    const std::string out = child.out();
    EXPECT_NE(out.find("Terminated in <READINI>:\n"
                       "The phonon and superconductivity modes raise LMAXB of sort Cu to 3, one above the default "
                       "LMTO data file's,\n"
                       "but cu.ini lists mqn(:), bas(:) of its <subsection=lmto> for l = 0..2 only.\n"
                       "Add lmaxb = 3 to the sort's <section=sort> and an l = 3 value to each of those lists for every "
                       "tail energy\n"
                       "(lmt.cu gives mqn(:) 4, bas(:) 0), then make the ground state again with that\n"
                       "INIFILE: the response needs the ground-state density on the same basis.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("***** "), std::string::npos) << out;
    EXPECT_EQ(read_file(run.path("cu.ini")), ini);
}

// Ground-state frames the response is not made for, and a phonon run with
// no stored density to start from, stop at set-up naming the file and the
// key before any step runs; the input files stay as they were.
TEST(ZivazoPhononMode, RefusesFramesWithoutAResponseAndAMissingStoredDensity) {
    struct Case {
        std::string name;
        Edits ini_edits;
        std::string inpinfo, hub_scheme;
        bool with_scs;
        std::string says;
    };
    const std::string plain = "ini+str+scs+lrt";
    const Case cases[] = {
        {"overlap of the spheres", {{"fulpot = PLW", "fulpot = PLW\novrmat = asas"}}, plain, "", true,
         "Terminated in <STORAGE>:\nINIFILE cu.ini, key ovrmat = asas with fulpot = PLW:\n"
         "that overlap leaves the interstitial out of the bands' norm, which the density keeps:\n"
         "the ground state rescales its density to the cell's electrons, the response does not;\n"},
        {"atomic spheres", {{"fulpot = PLW", "fulpot = ASA"}}, plain, "", true,
         "Terminated in <STORAGE>:\nINIFILE cu.ini, key fulpot = ASA:\n"
         "the response carries the Coulomb field of the first-order density from sphere to sphere\n"
         "through the plane waves of the interstitial, which atomic spheres have none of,\n"
         "and no lattice sum of the first-order sphere multipoles at the wave vector takes their place:\n"
         "each sphere would screen its own first-order charge as if alone in the crystal (and\n"
         "copper's energy on atomic spheres falls under a displacement at X), so the response stops here.\n"
         "Make the ground state and the response with fulpot = PLW.\n"},
        {"no stored density", {}, plain, "", false,
         "Terminated in <STORAGE>:\nSCSFILE cu.scs\nshould exist for this mode: a response run starts from the stored\n"},
        {"stored density not named", {}, "ini+str+lrt", "", true,
         "SCSFILE cu.scs is not named in INPINFO \"ini+str+lrt\":\n"},
        {"a DMFT scheme", {}, plain + "+hub", "ima-dmft", true,
         "Terminated in <STORAGE>:\nHUBFILE cu.hub, key scheme = ima-dmft:\n"
         "the response pass takes the band states without the self-energy of a DMFT scheme,\n"},
    };
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    for (const auto& c : cases) {
        Folder run("phonons");
        Edits edits{{"lift = SCF", "lift = Struc"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                    {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}};
        edits.insert(edits.end(), c.ini_edits.begin(), c.ini_edits.end());
        copy_example(run, "cu", edits);
        if (c.with_scs) run.write("cu.scs", "a stored density\n");
        if (!c.hub_scheme.empty()) run.write("cu.hub", "<FILE=HUBFILE, INPUT=MODERN>\n<section=ctrl>\nscheme = " + c.hub_scheme + "\n");
        run.write("cu.ctr", "cu\n" + c.inpinfo + "\nphonons: fstart+1+all\n");
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=file>\n outfile=STDOUT\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.name;
        const std::string out = child.out();
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(out.find("***** "), std::string::npos) << c.name << "\n" << out;
        for (const auto& [from, to] : c.ini_edits)
            EXPECT_NE(read_file(run.path("cu.ini")).find(to.substr(to.rfind('\n') + 1)), std::string::npos) << c.name;
    }
}

// The response files of a phonon run read back with the sizes of the stored
// density the run started from, at the q given (units of 2 pi / a).
lrt_chi::SphereSizes response_sphere_sizes(const density::DensityFileContent& rho) {
    lrt_chi::SphereSizes s;
    s.natom = rho.natom;
    s.nsort = rho.nsort;
    s.nspin = rho.nspin;
    s.norbs = rho.norbs;
    s.sort_of = rho.is;
    s.lmaxv = rho.lmaxv;
    s.lmaxb = rho.lmaxb;
    s.nrad = rho.nrad;
    s.rmesh = rho.r;
    for (int n : rho.nrad) s.nradmax = std::max(s.nradmax, n);
    for (int l : rho.lmaxv) s.lmaxvmem = std::max(s.lmaxvmem, l);
    for (int t = 0; t < rho.nsort; ++t)
        s.axmag.push_back({rho.axmag[3 * static_cast<std::size_t>(t)], rho.axmag[3 * static_cast<std::size_t>(t) + 1],
                           rho.axmag[3 * static_cast<std::size_t>(t) + 2]});
    s.plzmax = 30;
    return s;
}

lrt_chi::DroFiles read_drofile(const std::string& path, const density::DensityFileContent& rho,
                               const std::array<double, 3>& q) {
    lrt_chi::DroFiles f(lrt_chi::DroLayout(response_sphere_sizes(rho), {{31, path + ".31"}, {32, path}, {33, path + ".33"}}));
    f.layout().q() = q;
    f.call(32, 'R', 'A', 'A');
    return f;
}

lrt_chi::DpsFiles read_dpsfile(const std::string& path, const density::DensityFileContent& rho) {
    lrt_chi::PlaneWaveSizes w;
    w.nplw = w.nplwmem = rho.nplw;
    w.nspin = rho.nspin;
    w.norbs = rho.norbs;
    for (int g = 0; g <= rho.nplw; ++g)
        w.gplw.push_back({rho.gplw[3 * static_cast<std::size_t>(g)], rho.gplw[3 * static_cast<std::size_t>(g) + 1],
                          rho.gplw[3 * static_cast<std::size_t>(g) + 2]});
    lrt_chi::DpsFiles f(lrt_chi::DpsLayout(w, {{34, path}, {35, path + ".35"}}));
    f.call(34, 'R', 'A', 'A');
    return f;
}

// A phonon run at q = Gamma on aluminium (coarse mesh), after a ground-state
// run whose density it starts from: the set-up, the structure constants,
// the q-point tables with the displacements the group of q couples (all
// three of the one atom, one task), the ground state's potential and band
// pass, which finds the converged run's Fermi level again, its density and
// core, the band counts and the weights at q = 0, whose Fermi-surface part
// of the susceptibility is minus the density of states at the Fermi level,
// and the polarizability step, which at q = 0 switches to the unscreened
// mode; then the response files of the three displacements with their
// rigid-shift parts, and one response iteration (LRTFILE niter1 1), after
// which the run stops at its iteration bound.  At X the same run sorts the
// displacements into the longitudinal and the transverse task, and its
// response files belong to X alone.
// The aluminium example on a coarse mesh with an f tail, run to its
// ground state, and the phonon run's files on that density: LRTFILE of the
// phonon scheme with the given iteration settings, a 2x2x2 q-mesh, and the
// control file of an fstart run at Gamma.  The ground state's log comes
// back.
std::string aluminium_phonon_folder(Folder& run, const std::string& iter = " niter1=1\n") {
    const std::string panels = "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1";
    copy_example(run, "al", Edits{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                                  {panels, "mqn(:) = 3 3 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 3 3 3 4\nbas(:) = 1 1 1 0"}});
    EngineRun ground(run, "al", "al.ctr");
    EXPECT_EQ(ground.wait(), 0) << ground.out();
    const std::string ground_out = ground.out();
    EXPECT_TRUE(converged(ground_out)) << ground_out;
    // The phonon run starts from the converged density.
    fs::copy_file(run.path("al.scf"), run.path("al.scs"), fs::copy_options::overwrite_existing);
    run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=iter>\n" + iter +
                            "<section=file>\n outfile=STDOUT\n");
    run.write("al.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 2 2 2\n");
    run.write("ph.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+1+all\n");
    return ground_out;
}

TEST(ZivazoPhononMode, AluminiumAtGammaAndXRunsThroughThePolarizability) {
    Folder run("al_phonons");
    const std::string ground_out = aluminium_phonon_folder(run);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EngineRun child(run, "al", "ph.ctr");
    EXPECT_EQ(child.wait(), 3);
    const std::string out = child.out();

    std::size_t at = out.find("***** ReadPNT  finished");
    ASSERT_NE(at, std::string::npos) << out;
    for (const char* step : {"StrMsh  ", "ScrCon  ", "DelStr  ", "FulPot  ", "Bands   ", "DMFT    ", "FullRHO ",
                             "RenCOR  ", "ChiTet  ", "PolarZ  "}) {
        at = out.find("***** " + std::string(step) + " started ", at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << out;
        at = out.find("***** " + std::string(step) + " finished", at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << out;
    }
    const std::size_t del_str = out.find("***** DelStr   started ");
    const std::string expected_q[] = {
        " Symmetry analysis for q = (     0.0000,     0.0000,     0.0000)\n",
        " 1) group of q-vector contains 48 elements\n",
        " 2) star  of q-vector contains  1 elements\n",
        "   -1    |    Y    |    Y    |    Y    |\n",
        "    0    |    Y    |    Y    |    Y    |\n",
        "    1    |    Y    |    Y    |    Y    |\n",
        " Sorting displacements over tasks, TOTAL # =  1\n",
        " <tsk1>     a1m   a1z   a1p",
    };
    for (const std::string& line : expected_q) {
        const std::size_t p = out.find(line, del_str);
        EXPECT_TRUE(p != std::string::npos && p < out.find("***** DelStr   finished")) << line << "\n" << out;
    }
    const std::string fermi = " EF,TOS,DOS==";
    EXPECT_NEAR(last_number_after(out, fermi), last_number_after(ground_out, fermi), 1e-6);
    // The band counts of both windows come before the weights.
    const std::size_t epi = out.find("\n*** EPI Setup: # of filled and Fermi bands\n");
    const std::size_t phn = out.find("\n*** PHN Setup: # of filled and Fermi bands\n");
    EXPECT_TRUE(epi != std::string::npos && epi < phn && phn < out.find("***** ChiTet   started")) << out;
    // At q = 0 the intraband (Fermi-surface) part of the static
    // susceptibility is -N(EF), the ground state's density of states.
    EXPECT_NEAR(last_number_after(out, " CHIT,CHID,CHIS==", 1), -last_number_after(ground_out, fermi, 2), 1e-6);
    EXPECT_TRUE(fs::exists(run.path("wgt1")));
    EXPECT_EQ(out.find("IERR"), std::string::npos) << out;
    const std::size_t polarz = out.find("***** PolarZ   started ");
    EXPECT_NE(out.find("\n <PLZ_POLARZ>:: Q-vector is ZERO [G-point]! LPLZ=0 MODE IS USED!\n", polarz), std::string::npos)
        << out;
    // The first iteration makes the first-order potential of each of the
    // three displacements, reporting each, runs the band pass, the core and
    // the screening steps and the dynamical matrix, updates the first-order
    // densities and stops at the iteration bound.
    const std::size_t iteration = out.find("\n ITERATION   1  FOR Q-VECTOR (     0.0000,     0.0000,     0.0000)\n");
    ASSERT_NE(iteration, std::string::npos) << out;
    const std::size_t delpot = out.find("***** DelPot   started ", iteration);
    const std::size_t delpot_end = out.find("***** DelPot   finished", iteration);
    ASSERT_TRUE(delpot != std::string::npos && delpot_end != std::string::npos) << out;
    for (char letter : {'m', '0', 'p'}) {
        const std::string header = std::string("Atom  1 Movement::  polarization  \"") + letter + "\"";
        const std::size_t h = out.find(header, delpot);
        EXPECT_TRUE(h != std::string::npos && h < delpot_end) << header << "\n" << out;
    }
    std::size_t step_end = delpot_end;
    for (const char* step : {"DelBnd  ", "LrtCor  ", "ScrPot  ", "DynMat  "}) {
        step_end = out.find("***** " + std::string(step) + " finished", out.find("***** " + std::string(step) + " started ", step_end));
        ASSERT_NE(step_end, std::string::npos) << step << "\n" << out;
    }
    EXPECT_NE(out.find("\n Number of iterations exceeded\n", step_end), std::string::npos) << out;
    EXPECT_EQ(out.find("is not available in this build"), std::string::npos) << out;
    EXPECT_EQ(out.find(" ITERATION   2 "), std::string::npos) << out;

    // The starting parts G hold the gradient of the ground state, by which
    // a displacement u of the atom changes the density at a fixed point as
    // -u.grad(rho0) (see the converged run below).  The x component of the
    // gradient is c (m - p) of the stored parts (c = 1/sqrt 2), which for the
    // spherical valence density f(r) Y00 of the sphere is f'(r) Y00 x/r,
    // in the channels f = sum f_lm i^l Y_lm with the Condon-Shortley
    // harmonics: -i f'/sqrt 6 at (1, -1), +i f'/sqrt 6 at (1, 1), none at
    // (1, 0), where the z displacement has -i f'/sqrt 3.  f' is a
    // five-point difference of the stored density less its core; the
    // gradient is made from the valence density of the phonon run's band
    // pass with its analytic radial derivative, and the two agree to about
    // 2e-5 of the largest value, compared as r^2 times the density (the
    // measure of every sphere integral: at the first points off the
    // nucleus the differences, whose stencil reaches r = 0, part from the
    // analytic derivative by several per cent).  In the interstitial the x
    // component is i k_x rho(G), k = 2 pi G / a, with the plane-wave density
    // of the same pass, which agrees with the stored one to about 5e-5 of
    // the largest term; at G = 0 it is zero.
    {
        const std::string scs = run.path("al.scs");
        const auto rho = density::parse_data_file(read_file(scs), scs, density::DataFileKind::density);
        ASSERT_EQ(rho.natom, 1);
        ASSERT_EQ(rho.nspin, 1);
        ASSERT_EQ(rho.harmonics[0].front(), 1);
        const std::array<double, 3> gamma{0.0, 0.0, 0.0};
        lrt_chi::DroFiles m = read_drofile(run.path("dro1m01"), rho, gamma);
        lrt_chi::DroFiles z = read_drofile(run.path("dro1z01"), rho, gamma);
        lrt_chi::DroFiles p = read_drofile(run.path("dro1p01"), rho, gamma);
        const std::vector<double>& r = rho.r[0];
        const auto& f = rho.rho_mt[rho.mt_record(0, 0, 0, 0)];
        const auto& core = rho.core[0];
        const double c = std::sqrt(0.5);
        const std::complex<double> I(0.0, 1.0);
        double largest = 0.0, worst = 0.0;
        for (std::size_t i = 2; i + 2 < r.size(); ++i) {
            // The mesh is even in the point index: five-point differences in
            // the index of the density and of r.
            const auto v = [&](std::size_t j) { return f[j].real() - core[j]; };
            const auto d5 = [i](const auto& g) { return (g(i - 2) - 8.0 * g(i - 1) + 8.0 * g(i + 1) - g(i + 2)) / 12.0; };
            const double df = d5(v) / d5([&](std::size_t j) { return r[j]; });
            const int k = static_cast<int>(i);
            auto x = [&](int lm) { return c * (m.layout().rad('G', k, lm, 1, 1, 1) - p.layout().rad('G', k, lm, 1, 1, 1)); };
            const std::complex<double> want_m = -I * df / std::sqrt(6.0), want_z = -I * df / std::sqrt(3.0);
            const double r2 = r[i] * r[i];
            largest = std::max(largest, r2 * std::abs(want_z));
            worst = std::max({worst, r2 * std::abs(x(2) - want_m), r2 * std::abs(x(4) + want_m), r2 * std::abs(x(3)),
                              r2 * std::abs(z.layout().rad('G', k, 3, 1, 1, 1) - want_z),
                              r2 * std::abs(z.layout().rad('G', k, 2, 1, 1, 1)),
                              r2 * std::abs(z.layout().rad('G', k, 4, 1, 1, 1))});
            // Between the channels the rule is exact: x(1, 1) = -x(1, -1) and
            // z(1, 0) = sqrt 2 x(1, -1).
            const std::complex<double> xm = x(2), zz = z.layout().rad('G', k, 3, 1, 1, 1);
            EXPECT_LE(std::abs(x(4) + xm), 1e-12 * std::abs(xm)) << i;
            EXPECT_LE(std::abs(zz - std::sqrt(2.0) * xm), 1e-12 * std::abs(zz)) << i;
            // Only l = 1 takes the gradient of a spherical density.
            EXPECT_EQ(z.layout().rad('G', k, 1, 1, 1, 1), std::complex<double>{}) << i;
        }
        EXPECT_GT(largest, 0.1);
        EXPECT_LT(worst, 1e-4 * largest) << worst << " of " << largest;
        // The update at the end of the first fstart iteration keeps that
        // iteration's output density (as MIXDBRD left it) as part T and
        // mixes the next input into part D from an input of zero; every
        // channel of the example is Broyden's (lbroy = lmaxv), whose values
        // the mixing keeps, so D = T, which is not zero.
        double t_largest = 0.0;
        for (lrt_chi::DroFiles* g : {&m, &z, &p})
            for (int k = 0; k < static_cast<int>(r.size()); ++k)
                for (int lm = 1; lm <= 16; ++lm) {
                    const std::complex<double> t = g->layout().rad('T', k, lm, 1, 1, 1);
                    t_largest = std::max(t_largest, std::abs(t));
                    EXPECT_EQ(g->layout().rad('D', k, lm, 1, 1, 1), t) << k << " " << lm;
                }
        EXPECT_GT(t_largest, 1e-4);

        // The sphere potential's part G is r^2 times the gradient: at the
        // nucleus the Coulomb field of the charge Z, r^2 dV/dr = 2 sqrt(4 pi)
        // Z in the spherical channel, so -i 2 sqrt(4 pi) Z / sqrt 3 at (1, 0)
        // of the z displacement; at every point the channels keep the ratio
        // of the density's.
        {
            lrt_chi::DsvFiles dz(lrt_chi::DsvLayout(response_sphere_sizes(rho), 0, run.path("dsv1z01")));
            lrt_chi::DsvFiles dm(lrt_chi::DsvLayout(response_sphere_sizes(rho), 0, run.path("dsv1m01")));
            lrt_chi::DsvFiles dp(lrt_chi::DsvLayout(response_sphere_sizes(rho), 0, run.path("dsv1p01")));
            for (lrt_chi::DsvFiles* d : {&dz, &dm, &dp}) d->call(36, 'R', 'A', 'A');
            ASSERT_EQ(rho.znuc.size(), 1u);
            const std::complex<double> nucleus = -I * 2.0 * std::sqrt(4.0 * std::acos(-1.0)) * rho.znuc[0] / std::sqrt(3.0);
            EXPECT_LT(std::abs(dz.layout().rad('G', 0, 3, 1, 1, 1) - nucleus), 1e-10 * std::abs(nucleus));
            for (int k = 0; k < static_cast<int>(r.size()); ++k) {
                const std::complex<double> xm = c * (dm.layout().rad('G', k, 2, 1, 1, 1) - dp.layout().rad('G', k, 2, 1, 1, 1));
                const std::complex<double> zz = dz.layout().rad('G', k, 3, 1, 1, 1);
                EXPECT_LE(std::abs(zz - std::sqrt(2.0) * xm), 1e-12 * std::abs(zz)) << k;
                EXPECT_EQ(dz.layout().rad('D', k, 3, 1, 1, 1), std::complex<double>{}) << k;
            }
            // After the first iteration's DelPot the first-order potential
            // of the z displacement (part G plus the part D DelPot wrote,
            // which the first iteration of an fstart run clears) is the
            // gradient dV0/dz of part G: at (1, 0) r^2 times
            // -i V0'/sqrt 3, with V0' a five-point difference of the
            // spherical potential the ground state stored, compared as r^2
            // times the potential like the density above.  The phonon run
            // makes V0 again from the stored density, which the ground
            // state's last potential was made from to its convergence.
            const std::string pot_path = run.path("al.pot");
            ASSERT_TRUE(fs::exists(pot_path));
            const auto pot = density::parse_data_file(read_file(pot_path), pot_path, density::DataFileKind::potential);
            ASSERT_EQ(pot.harmonics[0].front(), 1);
            const auto& v0 = pot.rho_mt[pot.mt_record(0, 0, 0, 0)];
            const std::vector<double>& rv = pot.r[0];
            ASSERT_EQ(rv.size(), r.size());
            double vtop = 0.0, vworst = 0.0;
            std::size_t vworst_at = 0;
            // At r = 0 the file holds no value of V (rV goes to -2Z there,
            // not to 0): the stencils start at the first point off it.
            ASSERT_EQ(rv[0], 0.0);
            for (std::size_t i = 3; i + 2 < rv.size(); ++i) {
                const auto d5 = [i](const auto& g) { return (g(i - 2) - 8.0 * g(i - 1) + 8.0 * g(i + 1) - g(i + 2)) / 12.0; };
                // r^2 V' = r (rV)' - rV: rV stays finite at the nucleus, where
                // V itself goes as -2Z/r.
                const auto rv0 = [&](std::size_t j) { return rv[j] * v0[j].real(); };
                const double drv = d5(rv0) / d5([&](std::size_t j) { return rv[j]; });
                const std::complex<double> want = -I * (rv[i] * drv - rv0(i)) / std::sqrt(3.0);
                const int k = static_cast<int>(i);
                const std::complex<double> got = dz.layout().rad('G', k, 3, 1, 1, 1) + dz.layout().rad('D', k, 3, 1, 1, 1);
                vtop = std::max(vtop, std::abs(want));
                if (std::abs(got - want) > vworst) {
                    vworst = std::abs(got - want);
                    vworst_at = i;
                }
            }
            EXPECT_GT(vtop, 1.0);
            EXPECT_LT(vworst, 1e-6 * vtop) << vworst << " of " << vtop << " at point " << vworst_at;
        }

        lrt_chi::DpsFiles pm = read_dpsfile(run.path("dps1m01"), rho);
        lrt_chi::DpsFiles pp = read_dpsfile(run.path("dps1p01"), rho);
        ASSERT_GT(rho.nplw, 10);
        const double two_pi_over_a = 2.0 * std::acos(-1.0) / rho.par0;
        double top = 0.0, off = 0.0;
        for (int g = 0; g <= rho.nplw; ++g) {
            const std::complex<double> want = I * two_pi_over_a * rho.gplw[3 * static_cast<std::size_t>(g)] *
                                              rho.c1[0][static_cast<std::size_t>(g)];
            const std::complex<double> got = c * (pm.layout().at('G', g, 1, 1) - pp.layout().at('G', g, 1, 1));
            top = std::max(top, std::abs(want));
            off = std::max(off, std::abs(got - want));
        }
        EXPECT_GT(top, 1e-3);
        EXPECT_LT(off, 2e-4 * top) << off << " of " << top;
        EXPECT_EQ(pm.layout().at('G', 0, 1, 1), std::complex<double>{});
    }

    // At X (q-point 3 of the 2x2x2 q-mesh) the operations that keep q
    // (a fourfold axis along q and the mirrors through it) leave the
    // longitudinal displacement z alone and mix the transverse m and p:
    // two tasks; and the polarizability step finds the zone boundary.  The
    // WGTFILE of its name is one of Gamma's (kept under the name of X, as a
    // run on another q-mesh would leave it): its header holds another q, so
    // the run makes it again, naming file and field.
    fs::copy_file(run.path("wgt1"), run.path("wgt3"));
    run.write("x.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+3+all\n");
    EngineRun at_x(run, "al", "x.ctr");
    EXPECT_EQ(at_x.wait(), 3);
    const std::string x = at_x.out();
    const std::string expected_x[] = {
        "<STORAGE>:: WGTFILE EXIST, WILL BE CHECKED\n",
        " Symmetry analysis for q = (     0.0000,     0.0000,     1.0000)\n",
        "   -1    |    Y    |    N    |    Y    |\n",
        "    0    |    N    |    Y    |    N    |\n",
        "    1    |    Y    |    N    |    Y    |\n",
        " Sorting displacements over tasks, TOTAL # =  2\n",
        " <tsk1>     a1m   a1p  \n <tsk2>     a1z  \n",
        "wgt3 does not fit the run (q): it is made again\n",
        " <PLZ_POLARZ>:: Q-vector is ZONE BOUNDARY ! LPLZ=0 MODE IS USED!\n",
        "***** DelPot   finished",
        "***** DelBnd   finished",
        "***** ScrPot   finished",
        "***** DynMat   finished",
        " Number of iterations exceeded\n",
    };
    std::size_t from = 0;
    for (const std::string& line : expected_x) {
        from = x.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << "\n" << x;
    }
    EXPECT_EQ(x.find("IERR"), std::string::npos) << x;
    const auto remade = lrt_chi::read_wgt_header(run.path("wgt3"));
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->q, (std::array<double, 3>{0.0, 0.0, 1.0}));
    // The response files carry the q they were made at: a reader at
    // another q refuses them, the files of Gamma as those of X.
    const std::string scs = run.path("al.scs");
    const auto rho = density::parse_data_file(read_file(scs), scs, density::DataFileKind::density);
    struct Read {
        const char* file;
        std::array<double, 3> q;
        bool refused;
    };
    const Read reads[] = {
        {"dro3z01", {0.0, 0.0, 1.0}, false}, {"dro3m01", {0.0, 0.0, 1.0}, false}, {"dro3z01", {0.0, 0.0, 0.0}, true},
        {"dro3p01", {0.0, 1.0, 0.0}, true},  {"dro1z01", {0.0, 0.0, 1.0}, true},  {"dro1z01", {0.0, 0.0, 0.0}, false},
    };
    for (const Read& r : reads) {
        const engine::testing::Stopped o =
            engine::testing::run_until_stop([&] { read_drofile(run.path(r.file), rho, r.q); });
        EXPECT_EQ(o.stopped, r.refused) << r.file << " " << o.message;
        if (r.refused) {
            EXPECT_NE((o.printed + o.message).find("was written for another q"), std::string::npos)
                << r.file << o.printed << o.message;
        }
    }

    // A count of 0 runs the set-up and the response start and ends there,
    // as asked: no iteration, no first-order potential, a normal end.
    run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=iter>\n niter1=0\n"
                        "<section=file>\n outfile=STDOUT\n");
    EngineRun start_only(run, "al", "ph.ctr");
    EXPECT_EQ(start_only.wait(), 0);
    const std::string none = start_only.out();
    const std::size_t polarz_end = none.find("***** PolarZ   finished");
    ASSERT_NE(polarz_end, std::string::npos) << none;
    EXPECT_NE(none.find("\n Number of iterations exceeded\n", polarz_end), std::string::npos) << none;
    EXPECT_EQ(none.find(" ITERATION "), std::string::npos) << none;
    EXPECT_EQ(none.find("***** DelPot"), std::string::npos) << none;
}

// Copper, with its d band at the Fermi level, at X (q-point 3 of the 2x2x2
// q-mesh) from its converged ground state (coarse mesh, an f tail for the
// phonon basis): the first-order potential of both tasks goes through the
// potential handlers, the phonon band pass reads it back from there and
// runs to its end at the zone boundary, then the core, screening and
// dynamical-matrix steps and the update of the densities, in the one
// iteration LRTFILE allows; the weights are those of X and the band table sums to the ground state's
// TOS/DOS at every k (no IERR line).
TEST(ZivazoPhononMode, CopperAtXRunsThroughThePassFromTheHandlersPotential) {
    Folder run("cu_phonons");
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    copy_example(run, "cu", Edits{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                                  {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}});
    {
        EngineRun ground(run, "cu", "cu.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=iter>\n niter1=1\n"
                        "<section=file>\n outfile=STDOUT\n");
    run.write("cu.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 2 2 2\n");
    run.write("x.ctr", "cu\nini+str+scs+lrt+pnt\nphonons: fstart+3+all\n");
    EngineRun at_x(run, "cu", "x.ctr");
    EXPECT_EQ(at_x.wait(), 3);
    const std::string x = at_x.out();
    const std::string expected[] = {
        " Symmetry analysis for q = (     0.0000,     0.0000,     1.0000)\n",
        " Sorting displacements over tasks, TOTAL # =  2\n",
        "AL-states: TEST,TOSK,DOSK==",
        "***** ChiTet   finished",
        "***** DelPot   finished",
        "***** DelBnd   finished",
        "***** LrtCor   finished",
        "***** ScrPot   finished",
        "***** DynMat   finished",
        " Number of iterations exceeded\n",
    };
    std::size_t from = 0;
    for (const std::string& line : expected) {
        from = x.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << "\n" << x;
    }
    EXPECT_EQ(x.find("IERR"), std::string::npos) << x;
    const auto weights = lrt_chi::read_wgt_header(run.path("wgt3"));
    ASSERT_TRUE(weights);
    EXPECT_EQ(weights->q, (std::array<double, 3>{0.0, 0.0, 1.0}));
}

// The copper phonon tests' set-up: the example with an f tail on the
// given k-mesh, their further INIFILE edits, and, with `folding_cell`, the
// translations onto whose tetrahedra those of the displaced two-atom cell
// of the frozen phonons fold.
void copy_copper_phonon_example(Folder& run, const std::string& ndiv, Edits more, bool folding_cell = false) {
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    Edits ini{{"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
              {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}};
    if (ndiv != "16 16 16") ini.emplace_back("ndiv(:) = 16 16 16", "ndiv(:) = " + ndiv);
    ini.insert(ini.end(), more.begin(), more.end());
    const Edits fold{{"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1/2, 1/2, 0\n  -1/2, 1/2, 0\n  0, -1/2, 1/2"}};
    copy_example(run, "cu", ini, folding_cell ? fold : Edits{});
}

// Converges copper's ground state (with its HUBFILE when `correlated`) and
// stores it as the response's start: the density as SCSFILE and, with
// `store_hub`, the result's occupation matrices as the HUBFILE it runs.
void converge_copper_ground_state(Folder& run, bool correlated, bool store_hub = true) {
    run.write("cu.ctr", correlated ? "cu\nini+str+scs+hub\ncon+scf+hbr\n" : "cu\nini+str+scs\ncon+scf\n");
    {
        EngineRun ground(run, "cu", "cu.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    if (correlated && store_hub) fs::copy_file(run.path("cu.hbr"), run.path("cu.hub"), fs::copy_options::overwrite_existing);
}

// LRTFILE of the phonon scheme converged to 1e-8, and a q-mesh.
void write_copper_phonon_files(Folder& run, const std::string& nqdiv) {
    run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=iter>\n epsrho=1e-8\n"
                        "<section=file>\n outfile=STDOUT\n");
    run.write("cu.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= " + nqdiv + "\n");
}

// The last matrix of the dynmat listing's first formula, real and imaginary
// parts row by row (empty when the listing has none), and the listing's
// text from there for the failure messages.
std::pair<std::vector<double>, std::string> first_formula_matrix(const std::string& dm) {
    const std::string label = " First  Formula for Dynamical Matrix -------->\n";
    const std::size_t block = dm.rfind(label);
    std::vector<double> d;
    if (block == std::string::npos) return {d, dm};
    std::istringstream lines(dm.substr(block + label.size()));
    const std::regex number(R"([-+]?\d\.\d+E[-+]\d\d)");
    for (int row = 0; row < 3; ++row) {
        std::string text;
        std::getline(lines, text);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
            d.push_back(std::stod(it->str()));
    }
    return {d, dm.substr(block, 400)};
}

// An fstart run converged at q-point iq and its dynmat run on copper's
// files `inputs`: the first formula's matrix, as above.
std::pair<std::vector<double>, std::string> copper_dynamical_matrix(Folder& run, const std::string& inputs, int iq) {
    const std::string q = std::to_string(iq);
    run.write("ph.ctr", "cu\n" + inputs + "\nphonons: fstart+" + q + "+all\n");
    run.write("dm.ctr", "cu\n" + inputs + "\nphonons: dynmat+" + q + "+all\n");
    {
        EngineRun fstart(run, "cu", "ph.ctr");
        EXPECT_EQ(fstart.wait(), 0) << fstart.out();
        EXPECT_NE(fstart.out().find(" Density convergence reached"), std::string::npos) << fstart.out();
    }
    EngineRun dynmat(run, "cu", "dm.ctr");
    EXPECT_EQ(dynmat.wait(), 0) << dynmat.out();
    return first_formula_matrix(dynmat.out());
}

// Copper with the LDA+U potential on its d shell (U = 4 eV, J = 0.95 eV,
// fully localised limit; coarse mesh, an f tail) at Gamma.  The phonon
// run's potential comes from the occupation matrices of HUBFILE and its
// density from the stored ground state: with the input HUBFILE, which holds
// no occupations, the potential is that of another crystal (the run took a
// Fermi level 0.12 Ry above the ground state's and gave X at -20 THz), and
// the run stops after FullRHO naming the file; with the ground state's
// result copy as HUBFILE it runs, its DelPot adds the first-order LDA+U
// matrices (the DELV sections), and the dynamical matrix of a translation
// is zero: every element of the first formula below 1e-4 Ry/bohr^2 (0.0089
// on the diagonal when the occupations were those of the input file).
TEST(ZivazoPhononMode, CopperWithLdaUAtGammaNeedsTheGroundStatesOccupationsAndKeepsTheSumRule) {
    Folder run("cu_lda_u_phonons");
    copy_copper_phonon_example(run, "8 8 8", {});
    run.write("cu.hub", lda_u_hubfile("Cu@1::3d"));
    ASSERT_NO_FATAL_FAILURE(converge_copper_ground_state(run, true, false));
    write_copper_phonon_files(run, "2 2 2");
    run.write("ph.ctr", "cu\nini+str+scs+hub+lrt+pnt\nphonons: fstart+1+all\n");
    {
        EngineRun stale(run, "cu", "ph.ctr");
        EXPECT_EQ(stale.wait(), 1);
        const std::string out = stale.out();
        EXPECT_NE(out.find("Terminated in <PHONONS>:\nHUBFILE cu.hub, key scheme = lda+u: its occupation matrices "
                           "(section dhub) are not those of the stored density;\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("***** DelPot   started"), std::string::npos) << out;
    }
    for (const char* left : {"dro1m01", "dro1z01", "dro1p01", "dps1m01", "dps1z01", "dps1p01"}) fs::remove(run.path(left));
    fs::copy_file(run.path("cu.hbr"), run.path("cu.hub"), fs::copy_options::overwrite_existing);
    {
        EngineRun fstart(run, "cu", "ph.ctr");
        ASSERT_EQ(fstart.wait(), 0) << fstart.out();
        const std::string out = fstart.out();
        EXPECT_NE(out.find(" Density convergence reached"), std::string::npos) << out;
        const std::size_t delpot = out.find("***** DelPot   started");
        ASSERT_NE(delpot, std::string::npos) << out;
        EXPECT_NE(out.find("<SECTION=DELV>", delpot), std::string::npos) << out;
    }
    run.write("dm.ctr", "cu\nini+str+scs+hub+lrt+pnt\nphonons: dynmat+1+all\n");
    EngineRun dynmat(run, "cu", "dm.ctr");
    ASSERT_EQ(dynmat.wait(), 0) << dynmat.out();
    const auto [elements, text] = first_formula_matrix(dynmat.out());
    ASSERT_EQ(elements.size(), 18u) << text;
    for (double e : elements) EXPECT_LT(std::abs(e), 1e-4) << text;
}

// Copper under a constraining potential of +0.3 Ry on its d shell (lda+c,
// section vcns of HUBFILE) at X, on the one-atom cell and the settings of
// bench/phonon_fold_al (Smt 2.3, an f tail, 8 x 8 x 8).  The constraining
// potential is a fixed potential on the shell that moves with the atom, so
// the forces are the derivatives of the total energy with Tr(Vc n) kept in,
// and the dynamical matrix is their derivative: the longitudinal element is
// the frozen phonon of the forces of the displaced two-atom cell,
// 0.3760 Ry/bohr^2 (reference/constrained_cu_frozen.sh).  The response
// without the constraining potential in its one-centre sums would give
// plain copper's 0.253, and the curvature of the reported total energy
// (which takes Tr(Vc n) out) is 0.223.
TEST(ZivazoPhononMode, CopperUnderAConstrainingPotentialAtXIsTheFrozenPhononOfItsForces) {
    Folder run("cu_lda_c_phonons");
    copy_copper_phonon_example(run, "8 8 8",
                               {{"smts = ?", "smts = 2.3"}, {"epsrho = 1.0e-6", "epsrho = 1.0e-8"}, {"niter1 = 30", "niter1 = 60"}},
                               true);
    std::string rows, zeros;
    for (int m = 0; m < 5; ++m) {
        for (int n = 0; n < 5; ++n) {
            rows += m == n ? " 0.3" : " 0.0";
            zeros += " 0.0";
        }
        rows += "\n";
        zeros += "\n";
    }
    run.write("cu.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = lda+c\nncrl = 1\n<section=corr>\n"
                        "cstate = Cu@1::3d\nf0 = 0.0\n<section=vcns>\ncState=Cu@1::3d\n! REAL,Up-Up\n" +
                            rows + "! IMAG,Up-Up\n" + zeros);
    ASSERT_NO_FATAL_FAILURE(converge_copper_ground_state(run, true));
    write_copper_phonon_files(run, "2 2 2");
    const auto [d, text] = copper_dynamical_matrix(run, "ini+str+scs+hub+lrt+pnt", 3);
    ASSERT_EQ(d.size(), 18u) << text;
    const auto element = [&d](int i, int j) { return d[static_cast<std::size_t>(6 * i + 2 * j)]; };
    // X as (-1, 0, 0): longitudinal along x, the transverse pair degenerate.
    EXPECT_NEAR(element(0, 0), 0.3760, 0.02 * 0.3760) << text;
    EXPECT_NEAR(element(1, 1), element(2, 2), 1e-4) << text;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i != j) {
                EXPECT_LT(std::abs(element(i, j)), 1e-4) << text;
            }
        }
    }
}

// Copper with U = 4 eV on its d shell (lda+u) and the shell projected on
// the radial function phi alone (locpro = phis), on the cell and settings of
// the test above with a 16 x 16 x 16 mesh: the shells' matrices pair the
// phi coefficients of the channel functions, in the ground state and in
// the response.  At X the longitudinal element is the frozen phonon of the
// forces of the displaced two-atom cell, 0.2338 Ry/bohr^2
// (reference/ldau_phis_cu_frozen.sh; the projection on the whole radial
// functions gives 0.2179, 7 % below), and at Gamma a translation costs
// nothing (the sum rule, every element below 1e-4 Ry/bohr^2).
TEST(ZivazoPhononMode, CopperWithLdaUProjectedOnPhiIsTheFrozenPhononOfItsForces) {
    Folder run("cu_lda_u_phis_phonons");
    copy_copper_phonon_example(run, "16 16 16",
                               {{"smts = ?", "smts = 2.3"},
                                {"epsrho = 1.0e-6", "epsrho = 1.0e-8"},
                                {"niter1 = 30", "niter1 = 60"},
                                {"frcpul = none", "frcpul = none\nlocpro = phis"}},
                               true);
    run.write("cu.hub", lda_u_hubfile("Cu@1::3d"));
    ASSERT_NO_FATAL_FAILURE(converge_copper_ground_state(run, true));
    write_copper_phonon_files(run, "2 2 2");
    const std::string inputs = "ini+str+scs+hub+lrt+pnt";
    const auto [x, x_text] = copper_dynamical_matrix(run, inputs, 3);
    ASSERT_EQ(x.size(), 18u) << x_text;
    const auto element = [&x](int i, int j) { return x[static_cast<std::size_t>(6 * i + 2 * j)]; };
    EXPECT_NEAR(element(0, 0), 0.2338, 0.02 * 0.2338) << x_text;
    EXPECT_NEAR(element(1, 1), element(2, 2), 1e-4) << x_text;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) {
                EXPECT_LT(std::abs(element(i, j)), 1e-4) << x_text;
            }
    const auto [gamma, gamma_text] = copper_dynamical_matrix(run, inputs, 1);
    ASSERT_EQ(gamma.size(), 18u) << gamma_text;
    for (double e : gamma) EXPECT_LT(std::abs(e), 1e-4) << gamma_text;
}

// Copper with its spin-orbit coupling scaled 30 times (lsco = 30; copper's
// own coupling moves X by 0.02 %) on the two-atom cell's tetrahedra (Smt
// 2.3, the f tail, 8^3).  The coupling's shift of the longitudinal element
// at X, D(lsco 30) - D(lsco none), is the frozen phonon of the forces of
// the displaced two-atom cells on 24^3, -0.0629 / -0.0604 Ry/bohr^2 at u =
// 0.0025 / 0.005 a (bench/phonon_fold_al, frozen_cu_energy with spinor
// orbitals), within 5 % of their mean; the response holds its shift from
// 8^3 (-0.0610, 16^3 -0.0592).  The total energies' curvature shifts by
// -0.049 (-0.054 with the undisplaced cell's radial functions held): the
// rest, 3 % of D at this exaggerated coupling, is common to the forces and
// the response.  At Gamma a translation costs nothing.
TEST(ZivazoPhononMode, CopperWithScaledSpinOrbitCouplingShiftsXAsTheFrozenPhononOfItsForces) {
    double longitudinal[2] = {0.0, 0.0};
    for (int coupled = 0; coupled <= 1; ++coupled) {
        Folder run(coupled ? "cu_spin_orbit_phonons" : "cu_spinor_phonons");
        copy_copper_phonon_example(run, "8 8 8",
                                   {{"smts = ?", "smts = 2.3"},
                                    {"epsrho = 1.0e-6", "epsrho = 1.0e-8"},
                                    {"niter1 = 30", "niter1 = 60"},
                                    {"nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = 2"},
                                    {"lmaxv = 6", coupled ? "lmaxv = 6\nlsco = 30" : "lmaxv = 6\nlsco = none"}},
                                   true);
        ASSERT_NO_FATAL_FAILURE(converge_copper_ground_state(run, false));
        write_copper_phonon_files(run, "2 2 2");
        const std::string inputs = "ini+str+scs+lrt+pnt";
        const auto [x, x_text] = copper_dynamical_matrix(run, inputs, 3);
        ASSERT_EQ(x.size(), 18u) << x_text;
        const auto element = [&x](int i, int j) { return x[static_cast<std::size_t>(6 * i + 2 * j)]; };
        longitudinal[coupled] = element(0, 0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != j) {
                    EXPECT_LT(std::abs(element(i, j)), 5e-4) << x_text;
                }
        if (!coupled) continue;
        const auto [gamma, gamma_text] = copper_dynamical_matrix(run, inputs, 1);
        ASSERT_EQ(gamma.size(), 18u) << gamma_text;
        for (double e : gamma) EXPECT_LT(std::abs(e), 1e-4) << gamma_text;
    }
    const double forces = -0.5 * (0.0629 + 0.0604);
    EXPECT_NEAR(longitudinal[1] - longitudinal[0], forces, 0.05 * std::abs(forces))
        << longitudinal[1] << " against " << longitudinal[0];
}

// Spinor orbitals without spin-orbit coupling (norbs = 2, lsco = none) are
// the two spins of norbs = 1 written as one problem: copper with U = 4 eV
// on its d shell gives the same dynamical matrix either way, at a q off the
// zone's special points, (-1/3, 1/3, 1/3), where the displacement changes
// the d occupations and their first-order LDA+U potential feeds back.  Both
// runs take the unit group: the spinor run's group keeps the moment's axis
// (16 operations against 48) and tetrahedron sums over meshes reduced by
// different groups differ at the level of 1e-6 Ry.
TEST(ZivazoPhononMode, CopperWithLdaUOnSpinorOrbitalsIsTheRunWithTwoSpins) {
    std::vector<double> matrices[2];
    for (int norbs = 1; norbs <= 2; ++norbs) {
        Folder run("cu_lda_u_spinor_phonons");
        copy_copper_phonon_example(run, "6 6 6",
                                   {{"nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = " + std::to_string(norbs)},
                                    {"lmaxv = 6", "lmaxv = 6\nlsco = none"},
                                    {"lgroup = Find", "lgroup = Unit"},
                                    {"epsrho = 1.0e-6", "epsrho = 1.0e-8"},
                                    {"niter1 = 30", "niter1 = 60"}});
        run.write("cu.hub", lda_u_hubfile("Cu@1::3d"));
        ASSERT_NO_FATAL_FAILURE(converge_copper_ground_state(run, true));
        write_copper_phonon_files(run, "3 3 3");
        run.write("ph.ctr", "cu\nini+str+scs+hub+lrt+pnt\nphonons: fstart+2+all\n");
        run.write("dm.ctr", "cu\nini+str+scs+hub+lrt+pnt\nphonons: dynmat+2+all\n");
        {
            EngineRun fstart(run, "cu", "ph.ctr");
            ASSERT_EQ(fstart.wait(), 0) << fstart.out();
            const std::string out = fstart.out();
            ASSERT_NE(out.find("FOR Q-VECTOR (    -0.3333,     0.3333,     0.3333)"), std::string::npos) << out;
            EXPECT_NE(out.find(" Density convergence reached"), std::string::npos) << out;
        }
        EngineRun dynmat(run, "cu", "dm.ctr");
        ASSERT_EQ(dynmat.wait(), 0) << dynmat.out();
        const auto [d, text] = first_formula_matrix(dynmat.out());
        ASSERT_EQ(d.size(), 18u) << text;
        matrices[norbs - 1] = d;
    }
    EXPECT_GT(std::abs(matrices[0][0]), 0.05);
    for (std::size_t i = 0; i < 18; ++i) EXPECT_NEAR(matrices[1][i], matrices[0][i], 1e-8) << "value " << i;
}

// Displacing the one atom of the aluminium cell at q = 0 is a translation
// of the crystal, and an fstart run at Gamma (the run above, converged
// with Epsrho 1e-10) must end at the translation's first-order density.
// The perturbation is the derivative with respect to the atom's position;
// the parts G of the files hold the gradient of the ground state (+grad
// rho0, checked above), which a displacement u changes by -u.grad(rho0).
// In the spheres the basis moves with the atom: part D is the change in
// the moving sphere, which vanishes for a translation, so that the change
// at a fixed point, D - G, is -u.grad(rho0) with the gradient a five-point
// difference of the stored density, as above.  In the interstitial part D
// is the change at a fixed point itself: -i k rho(G) with the stored
// plane-wave density, so D = -G there; the multipole moments of DelPot
// take D and +G of the plane-wave density in the moving sphere together
// for that reason (with D = +G the translation would move charge into the
// sphere).  The pass reaches both only with all the moving basis's terms
// (without those of LRT_DPSBND the interstitial D came out 0.994 G).  The
// spheres are compared as r^2 times the density, to 1e-4 of the largest
// value (the stencil limit of the differences is 2e-5), the plane waves
// to 2e-4 of the largest term (the stored density and the pass's agree to
// 5e-5).  The converged D keeps the cubic relations of the three
// displacements, which the average over the group of q couples: (1, 1)
// of p equals (1, -1) of m and (1, 0) of z.  And the force on the atom
// does not change under a translation: the HF+CR formula of the dynamical
// matrix, which reads the converged density, is zero (5e-5 Ry/bohr^2
// before the moving basis's terms).
TEST(ZivazoPhononMode, FstartAtGammaConvergesToTheTranslationsDensity) {
    Folder run("al_phonon_translation");
    aluminium_phonon_folder(run, " epsrho=1e-10\n");
    ASSERT_FALSE(::testing::Test::HasFailure());
    EngineRun child(run, "al", "ph.ctr");
    ASSERT_EQ(child.wait(), 0) << child.out();
    const std::string out = child.out();
    ASSERT_NE(out.find(" Density convergence reached"), std::string::npos) << out;
    EXPECT_EQ(out.find("is not available in this build"), std::string::npos) << out;

    const std::string scs = run.path("al.scs");
    const auto rho = density::parse_data_file(read_file(scs), scs, density::DataFileKind::density);
    ASSERT_EQ(rho.natom, 1);
    ASSERT_EQ(rho.nspin, 1);
    const std::array<double, 3> gamma{0.0, 0.0, 0.0};
    lrt_chi::DroFiles m = read_drofile(run.path("dro1m01"), rho, gamma);
    lrt_chi::DroFiles z = read_drofile(run.path("dro1z01"), rho, gamma);
    lrt_chi::DroFiles p = read_drofile(run.path("dro1p01"), rho, gamma);
    const std::vector<double>& r = rho.r[0];
    const auto& f = rho.rho_mt[rho.mt_record(0, 0, 0, 0)];
    const auto& core = rho.core[0];
    const double c = std::sqrt(0.5);
    const std::complex<double> I(0.0, 1.0);
    double largest = 0.0, worst = 0.0, d_largest = 0.0, d_off = 0.0;
    for (std::size_t i = 2; i + 2 < r.size(); ++i) {
        const auto v = [&](std::size_t j) { return f[j].real() - core[j]; };
        const auto d5 = [i](const auto& g) { return (g(i - 2) - 8.0 * g(i - 1) + 8.0 * g(i + 1) - g(i + 2)) / 12.0; };
        const double df = d5(v) / d5([&](std::size_t j) { return r[j]; });
        const int k = static_cast<int>(i);
        const double r2 = r[i] * r[i];
        // The change at a fixed point, D - G.
        auto fixed = [k](lrt_chi::DroFiles& g, int lm) {
            return g.layout().rad('D', k, lm, 1, 1, 1) - g.layout().rad('G', k, lm, 1, 1, 1);
        };
        auto x = [&](int lm) { return c * (fixed(m, lm) - fixed(p, lm)); };
        // -u.grad(rho0) for u along x and z, channels as above.
        const std::complex<double> want_m = I * df / std::sqrt(6.0), want_z = I * df / std::sqrt(3.0);
        largest = std::max(largest, r2 * std::abs(want_z));
        worst = std::max({worst, r2 * std::abs(x(2) - want_m), r2 * std::abs(x(4) + want_m), r2 * std::abs(x(3)),
                          r2 * std::abs(fixed(z, 3) - want_z), r2 * std::abs(fixed(z, 2)), r2 * std::abs(fixed(z, 4))});
        const std::complex<double> dz = z.layout().rad('D', k, 3, 1, 1, 1), dm = m.layout().rad('D', k, 2, 1, 1, 1);
        for (lrt_chi::DroFiles* g : {&m, &z, &p})
            for (int lm = 1; lm <= 4; ++lm) d_largest = std::max(d_largest, r2 * std::abs(g->layout().rad('D', k, lm, 1, 1, 1)));
        d_off = std::max({d_off, r2 * std::abs(p.layout().rad('D', k, 4, 1, 1, 1) - dm), r2 * std::abs(dz - dm)});
    }
    EXPECT_GT(largest, 0.1);
    EXPECT_LT(worst, 1e-4 * largest) << worst << " of " << largest;
    EXPECT_LT(d_largest, 1e-4 * largest) << d_largest << " of " << largest;
    EXPECT_LE(d_off, 1e-10 * largest) << d_off << " of " << largest;

    // The interstitial: D of x, y and z against -i k rho(G) of the stored
    // density.
    lrt_chi::DpsFiles pm = read_dpsfile(run.path("dps1m01"), rho);
    lrt_chi::DpsFiles pz = read_dpsfile(run.path("dps1z01"), rho);
    lrt_chi::DpsFiles pp = read_dpsfile(run.path("dps1p01"), rho);
    ASSERT_GT(rho.nplw, 10);
    const double two_pi_over_a = 2.0 * std::acos(-1.0) / rho.par0;
    double top = 0.0, off = 0.0;
    for (int g = 0; g <= rho.nplw; ++g) {
        const std::complex<double> d_m = pm.layout().at('D', g, 1, 1), d_p = pp.layout().at('D', g, 1, 1);
        const std::complex<double> got[3] = {c * (d_m - d_p), I * c * (d_m + d_p), pz.layout().at('D', g, 1, 1)};
        for (int xyz = 0; xyz < 3; ++xyz) {
            const std::complex<double> want = -I * two_pi_over_a * rho.gplw[3 * static_cast<std::size_t>(g) + xyz] *
                                              rho.c1[0][static_cast<std::size_t>(g)];
            top = std::max(top, std::abs(want));
            off = std::max(off, std::abs(got[xyz] - want));
        }
    }
    EXPECT_GT(top, 1e-3);
    EXPECT_LT(off, 2e-4 * top) << off << " of " << top;

    // The last HF+CR block: three rows of three complex elements.
    const std::string label = " HF+CR  Formula for Dynamical Matrix -------->\n";
    const std::size_t block = out.rfind(label);
    ASSERT_NE(block, std::string::npos) << out;
    std::istringstream rows(out.substr(block + label.size()));
    const std::regex number(R"([-+]?\d\.\d+E[-+]\d\d)");
    std::vector<double> elements;
    for (int row = 0; row < 3; ++row) {
        std::string text;
        std::getline(rows, text);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
            elements.push_back(std::stod(it->str()));
    }
    ASSERT_EQ(elements.size(), 18u) << out.substr(block, 400);
    for (double e : elements) EXPECT_LT(std::abs(e), 1e-6) << out.substr(block, 400);

    // A dynmat run on the converged densities (Taylor key on) goes through
    // its band pass with the band terms and forms its dynamical matrix.  A
    // translation does not change the energy, so every formula of it is
    // zero: the first, which PHNFILE takes, as the HF+CR formula of the
    // step-function terms' fast mode, and, with the full mode (LRTFILE
    // dynmat oka*), all four.  Two faults left the first formula at
    // -0.0990 Ry/bohr^2 on the diagonal: the first-order moments of the
    // displaced sphere lacked those of the ground-state density moved with
    // it (the multipole row, -0.0993; now 6e-9), and the interstitial
    // second-order band terms took the plane-wave potential V_PW and DVPLW
    // where the band Hamiltonian has the step function's products VTH_PW
    // and DVSTP (kind 3, 3.2e-4; now 1e-8).  The largest element left is
    // 3.8e-7 (the third formula's pseudo-charge Coulomb row); the bound
    // 1e-6 Ry/bohr^2 is 0.02 THz for aluminium's mass.  The run writes
    // PHNFILE (phn1: the first formula, its spectrum and polarisations)
    // through a temporary renamed over it, and ends normally; the supra
    // run's reader takes it back: Gamma, and a matrix below the bound.  The
    // acoustic modes' frequencies are zero: the eigenproblem drops elements
    // below 1e-5 Ry/bohr^2.  The run refuses an existing PHNFILE, so each
    // mode's file is read and removed before the next run.
    struct Block {
        const char* label;
        bool full;  // printed with the full mode only
    };
    const Block blocks[] = {
        {" First  Formula for Dynamical Matrix -------->\n", false},
        {" HF+CR  Formula for Dynamical Matrix -------->\n", false},
        {" Multipole Contribution             :           \n", false},
        {" d2[r]Vint Contribution     [3]     :             \n", false},
        {" First  Formula for Dynamical Matrix -------->\n", true},
        {" Second Formula for Dynamical Matrix -------->\n", true},
        {" Third  Formula for Dynamical Matrix -------->\n", true},
        {" HF+PL  Formula for Dynamical Matrix -------->\n", true},
    };
    run.write("dm.ctr", "al\nini+str+scs+lrt+pnt\nphonons: dynmat+1+all\n");
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "fast");
        if (full)
            run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n dynmat=oka*\n"
                                "<section=iter>\n epsrho=1e-10\n<section=file>\n outfile=STDOUT\n");
        EngineRun dynmat(run, "al", "dm.ctr");
        EXPECT_EQ(dynmat.wait(), 0) << dynmat.out();
        const std::string dm = dynmat.out();
        EXPECT_EQ(dm.find("is not available in this build"), std::string::npos) << dm;
        for (const Block& b : blocks) {
            if (b.full != full) continue;
            const std::string head = b.label;
            const std::size_t pos = dm.rfind(head);
            ASSERT_NE(pos, std::string::npos) << head << dm;
            std::istringstream dm_rows(dm.substr(pos + head.size()));
            std::size_t count = 0;
            for (int row = 0; row < 3; ++row) {
                std::string text;
                std::getline(dm_rows, text);
                for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator();
                     ++it, ++count)
                    EXPECT_LT(std::abs(std::stod(it->str())), 1e-6) << dm.substr(pos, 400);
            }
            EXPECT_EQ(count, 18u) << dm.substr(pos, 400);
        }
        ASSERT_TRUE(fs::exists(run.path("phn1"))) << dm;
        for (const auto& entry : fs::directory_iterator(run.dir))
            EXPECT_NE(entry.path().filename().string().rfind(".phn1.tmp-", 0), 0u) << entry.path();
        const supercond::PhononFileData phn = supercond::read_phonon_file(run.path("phn1"), 1, {0.0, 0.0, 0.0});
        for (double x : phn.q) EXPECT_EQ(x, 0.0);
        ASSERT_EQ(phn.D.size(), 9u);
        for (const std::complex<double>& d : phn.D) EXPECT_LT(std::abs(d), 1e-6) << d;
        const std::string text = read_file(run.path("phn1"));
        const std::size_t thz = text.find("S P E C T R U M (THz)");
        ASSERT_NE(thz, std::string::npos) << text;
        std::istringstream spectrum(text.substr(text.find('\n', thz) + 1));
        std::string line;
        std::getline(spectrum, line);
        std::size_t modes = 0;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it, ++modes)
            EXPECT_EQ(std::stod(it->str()), 0.0) << line;
        EXPECT_EQ(modes, 3u) << line;
        fs::remove(run.path("phn1"));
    }
}

// The elements PI(j, i) of the polarizability matrix a PolarZ step prints
// (row j, column i), by (j, i).
std::map<std::pair<int, int>, std::complex<double>> polarizability_elements(const std::string& out) {
    std::map<std::pair<int, int>, std::complex<double>> pi;
    const std::string head = " Elements of PI(q+G\",q+G) matrix computed --->\n";
    const std::size_t at = out.rfind(head);
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) return pi;
    const std::regex element(R"(^ \(\s*(\d+),\s*(\d+)\) = \(\s*(\S+),\s*(\S+)\)$)");
    std::istringstream lines(out.substr(at + head.size()));
    std::string line;
    std::smatch m;
    while (std::getline(lines, line) && std::regex_match(line, m, element))
        pi[{std::stoi(m[1]), std::stoi(m[2])}] = {std::stod(m[3]), std::stod(m[4])};
    return pi;
}

// The static polarizability of the electron gas of aluminium's three
// valence electrons in the fcc cell of a = 7.65 bohr, times the cell volume
// (states/Ry, both spins, energies k^2 Ry): -N_F F(x), x = |q| / 2k_F, with
// the Lindhard function F(x) = 1/2 + (1 - x^2)/(4x) ln|(1 + x)/(1 - x)|.
// q in units 2 pi / a.
double electron_gas_polarizability(const std::array<double, 3>& q) {
    const double a = 7.65, volume = a * a * a / 4.0, pi = 3.141592653589793;
    const double kf = std::cbrt(3.0 * pi * pi * 3.0 / volume);
    const double x = 2.0 * pi / a * std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) / (2.0 * kf);
    const double lindhard = 0.5 + (1.0 - x * x) / (4.0 * x) * std::log(std::abs((1.0 + x) / (1.0 - x)));
    return -volume * kf / (2.0 * pi * pi) * lindhard;
}

// Off Gamma and the zone boundary, at the shortest q of an 8^3 q-mesh
// (-1/8, 1/8, 1/8) 2 pi / a on the coarse aluminium cell, the PolarZ step
// sums the band pairs of the star of q for the plane-wave potential of
// every member q + G of its set, averages the columns over the group of q,
// writes them to PLZFILE and PLSFILE and forms the polarizability matrix
// and the screening from the files.  In nearly free-electron Al the
// element G = G' = 0 times the cell volume follows the Lindhard function of
// the electron gas of its three valence electrons, -N_F F(|q| / 2k_F)
// (N_F = Omega k_F / 2 pi^2 = 5.25 states/Ry, F = 0.997 here): the run
// gives 0.960 of it on this 8^3 k-mesh, 1.009 on 16^3.  So it does in the
// middle of Gamma-X, (0, 0, 1/2) (point 4 of a 4^3 q-mesh, F = 0.983):
// 1.015 on 8^3, 1.020 on 16^3.  A perturbation that in the spheres keeps
// only the potential of the wave's charge outside them falls to 0.89 and
// 0.69 of it (and to 0.42 at (0, 0, 3/4)).  With two shells
// the set holds q, one wave of the first star of G and three the group of
// q carries into each other: those three have one diagonal element and
// one coupling between any two of them, and the first member's column is
// that of the one-shell set.  A second run finds the files and reads them
// as they are.  The one iteration that follows ends before the screening of
// the first-order density by the polarizability, which ScrPot applies from
// the second iteration on.
TEST(ZivazoPhononMode, PolarizabilityOffTheZoneBoundary) {
    Folder run("al_phonon_plz");
    const std::string ground_out = aluminium_phonon_folder(run);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const double dos = last_number_after(ground_out, " EF,TOS,DOS==", 2);
    const double volume = std::pow(7.65, 3) / 4.0;
    run.write("al.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 8 8 8\n");
    run.write("ph.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+2+all\n");
    auto remove_response_files = [&run] {
        for (const auto& entry : fs::directory_iterator(run.dir)) {
            const std::string name = entry.path().filename().string();
            for (const char* kind : {"dro", "dps", "dsv", "dpv"})
                if (name.rfind(kind, 0) == 0) fs::remove(entry.path());
        }
    };
    std::complex<double> pi11;
    for (const int shells : {1, 2}) {
        SCOPED_TRACE("plzshl " + std::to_string(shells));
        run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n plzshl=" +
                                std::to_string(shells) + "\n<section=iter>\n niter1=1\n<section=file>\n outfile=STDOUT\n");
        for (const char* f : {"plz2g1", "pls2g1"}) fs::remove(run.path(f));
        remove_response_files();
        EngineRun child(run, "al", "ph.ctr");
        EXPECT_EQ(child.wait(), 3);
        const std::string out = child.out();
        ASSERT_NE(out.find(" Symmetry analysis for q = (    -0.1250,     0.1250,     0.1250)\n"), std::string::npos) << out;
        const std::size_t polarz = out.find("***** PolarZ   started ");
        const std::size_t polarz_end = out.find("***** PolarZ   finished");
        ASSERT_TRUE(polarz != std::string::npos && polarz_end != std::string::npos) << out;
        EXPECT_EQ(out.find("LPLZ=0 MODE IS USED"), std::string::npos) << out;
        EXPECT_EQ(out.find("is not available in this build"), std::string::npos) << out;
        EXPECT_NE(out.find("\n Number of iterations exceeded\n", polarz_end), std::string::npos) << out;
        const auto pi = polarizability_elements(out.substr(0, polarz_end));
        const std::size_t members = shells == 1 ? 1 : 5;
        ASSERT_EQ(pi.size(), members * members) << out.substr(polarz, polarz_end - polarz);
        for (const auto& [ji, v] : pi) EXPECT_EQ(v.imag(), 0.0) << ji.first << ", " << ji.second;
        if (shells == 1) {
            pi11 = pi.at({1, 1});
            EXPECT_NEAR(pi11.real() * volume / electron_gas_polarizability({-0.125, 0.125, 0.125}), 1.0, 0.06)
                << pi11 << " N(EF) " << dos;
            for (const char* f : {"plz2g1", "pls2g1"}) EXPECT_TRUE(fs::exists(run.path(f))) << f;
            // The stored files: read, not summed again.
            remove_response_files();
            EngineRun again(run, "al", "ph.ctr");
            EXPECT_EQ(again.wait(), 3);
            const std::string stored = again.out();
            EXPECT_NE(stored.find("<STORAGE>:: PLZFILE  EXIST, WILL BE CHECKED"), std::string::npos) << stored;
            EXPECT_EQ(polarizability_elements(stored), pi);
        } else {
            EXPECT_EQ(pi.at({1, 1}), pi11);
            for (int j = 3; j <= 5; ++j) {
                EXPECT_EQ(pi.at({j, j}), pi.at({3, 3})) << j;
                for (int i = 3; i <= 5; ++i) {
                    if (i != j) {
                        EXPECT_EQ(pi.at({j, i}), pi.at({4, 3})) << j << ", " << i;
                    }
                }
                EXPECT_EQ(pi.at({j, 1}), pi.at({3, 1})) << j;
                EXPECT_EQ(pi.at({1, j}), pi.at({1, 3})) << j;
            }
            EXPECT_NE(pi.at({4, 3}), 0.0);
        }
    }
    {
        SCOPED_TRACE("q = (0, 0, 1/2)");
        run.write("al.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n");
        run.write("ph.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+4+all\n");
        run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n plzshl=1\n"
                            "<section=iter>\n niter1=1\n<section=file>\n outfile=STDOUT\n");
        remove_response_files();
        EngineRun child(run, "al", "ph.ctr");
        EXPECT_EQ(child.wait(), 3);
        const std::string out = child.out();
        ASSERT_NE(out.find(" Symmetry analysis for q = (     0.0000,     0.0000,     0.5000)\n"), std::string::npos) << out;
        const auto pi = polarizability_elements(out.substr(0, out.find("***** PolarZ   finished")));
        ASSERT_EQ(pi.size(), 1u) << out;
        EXPECT_NEAR(pi.at({1, 1}).real() * volume / electron_gas_polarizability({0.0, 0.0, 0.5}), 1.0, 0.06)
            << pi.at({1, 1});
    }
}

// A q-point off Gamma and the zone boundary, the middle of Gamma-X
// (0, 0, 1/2) 2 pi / a (point 4 of a 4^3 q-mesh; a star of six, a group of
// eight), without polarizability shells (LRTFILE "plzshl" 0: the
// first-order potential takes the Coulomb term of every wave, as at X and
// L, where one shell leaves none), with one (the set is q alone; from
// the second iteration on ScrPot screens each output density by its
// polarizability) and with two (a set of several waves, each output
// density screened by all of them with coefficients coupled through the
// screened interaction): fstart converges, dynmat writes PHNFILE.  In a cell of
// one atom with inversion the dynamical matrix is real and symmetric,
// D(-q) = D(q)* = D(q); the fourfold axis along q makes it diagonal with
// equal transverse elements, and both branches are stable.  The screening
// changes the way to the self-consistent density, not the density: the
// three runs give the same matrix.  That takes a density converged far below
// the usual accuracy: at "epsrho" 1e-7 the longitudinal element still
// moves by 0.5 % (the charge on q converges more slowly than the density's
// measure) and the two runs differ by 1.4 %; at 1e-18 by 1e-6, after 18
// iterations without the screening and 11 with it.
// (The packaged cell, 8^3 k: T 3.88 THz twice, L 7.08 THz.)
TEST(ZivazoPhononMode, DynmatOffTheZoneBoundaryWritesTheSymmetricMatrix) {
    Folder run("al_phonon_delta");
    aluminium_phonon_folder(run, " epsrho=1e-7\n");
    ASSERT_FALSE(::testing::Test::HasFailure());
    run.write("al.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n");
    run.write("ph.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+4+all\n");
    run.write("dm.ctr", "al\nini+str+scs+lrt+pnt\nphonons: dynmat+4+all\n");
    std::vector<std::complex<double>> unscreened;
    for (const int shells : {0, 1, 2}) {
        SCOPED_TRACE("plzshl " + std::to_string(shells));
        for (const auto& entry : fs::directory_iterator(run.dir)) {
            const std::string name = entry.path().filename().string();
            for (const char* kind : {"dro", "dps", "dsv", "dpv", "plz", "pls", "phn"})
                if (name.rfind(kind, 0) == 0) fs::remove(entry.path());
        }
        run.write("al.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n plzshl=" +
                                std::to_string(shells) +
                                "\n<section=iter>\n epsrho=1e-18\n niter1=40\n<section=file>\n outfile=STDOUT\n");
        EngineRun fstart(run, "al", "ph.ctr");
        ASSERT_EQ(fstart.wait(), 0) << fstart.out();
        const std::string out = fstart.out();
        ASSERT_NE(out.find(" Symmetry analysis for q = (     0.0000,     0.0000,     0.5000)\n"), std::string::npos) << out;
        ASSERT_NE(out.find(" Density convergence reached"), std::string::npos) << out;
        EXPECT_EQ(out.find("LPLZ=0 MODE IS USED"), std::string::npos) << out;
        EXPECT_EQ(out.find("<PRINT4>:: ERROR IN SCREENED CHARGE ::"), std::string::npos) << out;
        if (shells == 2) {
            const std::size_t polarz_end = out.find("***** PolarZ   finished");
            ASSERT_NE(polarz_end, std::string::npos) << out;
            EXPECT_GT(polarizability_elements(out.substr(0, polarz_end)).size(), 1u) << out;
        }
        EngineRun dynmat(run, "al", "dm.ctr");
        ASSERT_EQ(dynmat.wait(), 0) << dynmat.out();
        EXPECT_EQ(dynmat.out().find("is not available in this build"), std::string::npos) << dynmat.out();
        ASSERT_TRUE(fs::exists(run.path("phn4"))) << dynmat.out();
        const supercond::PhononFileData phn = supercond::read_phonon_file(run.path("phn4"), 1, {0.0, 0.0, 0.5});
        ASSERT_EQ(phn.D.size(), 9u);
        auto d = [&phn](int a, int b) { return phn.D[static_cast<std::size_t>(a + 3 * b)]; };
        const double scale = std::abs(d(2, 2));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                EXPECT_LT(std::abs(d(a, b).imag()), 1e-6 * scale) << a << b << " " << d(a, b);
                EXPECT_LT(std::abs(d(a, b) - std::conj(d(b, a))), 1e-6 * scale) << a << b;
                if (a != b) {
                    EXPECT_LT(std::abs(d(a, b)), 1e-6 * scale) << a << b << " " << d(a, b);
                }
            }
        EXPECT_LT(std::abs(d(0, 0) - d(1, 1)), 1e-6 * scale) << d(0, 0) << " " << d(1, 1);
        EXPECT_GT(d(0, 0).real(), 0.0);
        EXPECT_GT(d(2, 2).real(), d(0, 0).real());
        if (shells == 0) {
            unscreened = phn.D;
        } else {
            ASSERT_EQ(unscreened.size(), 9u);
            for (std::size_t k = 0; k < 9; ++k) EXPECT_LT(std::abs(phn.D[k] - unscreened[k]), 1e-5 * scale) << k;
        }
    }
}

// One q of the Sigma line given as three members of its star, each run
// from fstart to convergence and dynmat (8^3 k, epsrho 1e-10): the
// dynamical matrices are one matrix rotated, D(S q) = S D(q) S^T, and
// D(-q) = D(q)*.  At (1/4, 1/4, 0) 2 pi / a the group of q keeps z apart
// (tasks m p and z); at (1/4, 0, 1/4) and (0, -1/4, -1/4) its twofold axis
// carries z into x and y, one task m z p.  Mixed one displacement at a
// time, each with a Broyden history of its own, the next input of the loop
// lay outside the densities the group carries into each other, and the
// loop ran the 30 iterations without converging (D xx 0.093, xz 0.084
// Ry/bohr^2 against 0.044 and 0.025); the coupled displacements now share
// one history.  The members agree within 0.7 % of the largest element: the
// tetrahedra of an 8^3 mesh are not cubic.
TEST(ZivazoPhononMode, StarMembersOfASigmaPointGiveOneDynamicalMatrix) {
    Folder run("al_phonon_star");
    aluminium_phonon_folder(run, " epsrho=1e-10\n niter1=30\n");
    ASSERT_FALSE(::testing::Test::HasFailure());
    run.write("ph.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+1+all\n");
    run.write("dm.ctr", "al\nini+str+scs+lrt+pnt\nphonons: dynmat+1+all\n");
    struct Member {
        const char* q;
        std::array<double, 3> v;
        std::array<int, 3> axis;  // component a of the member is component axis[a] of (1/4, 1/4, 0)
        bool minus_q;             // the member is -S q: its matrix is the conjugate
    };
    const Member members[] = {{"0.25 0.25 0", {0.25, 0.25, 0.0}, {0, 1, 2}, false},
                              {"0.25 0 0.25", {0.25, 0.0, 0.25}, {0, 2, 1}, false},
                              {"0 -0.25 -0.25", {0.0, -0.25, -0.25}, {2, 1, 0}, true}};
    std::vector<std::complex<double>> first;
    for (const Member& m : members) {
        SCOPED_TRACE(m.q);
        for (const auto& entry : fs::directory_iterator(run.dir)) {
            const std::string name = entry.path().filename().string();
            for (const char* kind : {"dro", "dps", "dsv", "dpv", "plz", "pls", "phn", "wgt"})
                if (name.rfind(kind, 0) == 0) fs::remove(entry.path());
        }
        run.write("al.pnt", std::string("input=modern\n<section=ctrl>\n nqdiv(:)= 8 8 8\n nqpnt=1\n<section=qpnt>\n"
                                        " iqpnt=1\n qpnt(:)= ") + m.q + "\n");
        EngineRun fstart(run, "al", "ph.ctr");
        ASSERT_EQ(fstart.wait(), 0) << fstart.out();
        ASSERT_NE(fstart.out().find(" Density convergence reached"), std::string::npos) << fstart.out();
        EngineRun dynmat(run, "al", "dm.ctr");
        ASSERT_EQ(dynmat.wait(), 0) << dynmat.out();
        ASSERT_TRUE(fs::exists(run.path("phn1"))) << dynmat.out();
        const supercond::PhononFileData phn = supercond::read_phonon_file(run.path("phn1"), 1, {m.v[0], m.v[1], m.v[2]});
        ASSERT_EQ(phn.D.size(), 9u);
        if (first.empty()) {
            first = phn.D;
            continue;
        }
        double scale = 0.0;
        for (const auto& x : first) scale = std::max(scale, std::abs(x));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const std::complex<double> ref = first[static_cast<std::size_t>(m.axis[a] + 3 * m.axis[b])];
                const std::complex<double> got = phn.D[static_cast<std::size_t>(a + 3 * b)];
                EXPECT_LT(std::abs(got - (m.minus_q ? std::conj(ref) : ref)), 0.02 * scale) << a << b << " " << got << " " << ref;
            }
    }
}

// A displacement pattern at a reciprocal lattice vector q = G moves every
// atom of a one-atom cell alike: it is the translation of the Gamma test
// above, and its dynamical matrix is that of Gamma, zero (below 1e-6
// Ry/bohr^2 there).  The pass expands the states at k + q and the
// first-order fields at q + G on plane-wave sets about the representative
// of q it is given; at q as typed the first formula was -1.96e-3 on the
// diagonal and -3.9e-4 off it at (1,1,1) 2 pi / a, -5.8e-3 (xx) and -1.5e-3
// (yy, zz) at (2,0,0), about 1 THz (with l = 0 and l = 2 channels of 1e-3
// in the fstart's first-order sphere density).  It now works at the
// shortest image of q.
TEST(ZivazoPhononMode, DynmatAtAReciprocalLatticeVectorIsThatOfGamma) {
    for (const char* q : {"1 1 1", "2 0 0"}) {
        SCOPED_TRACE(q);
        Folder run("al_phonon_g");
        aluminium_phonon_folder(run, " epsrho=1e-10\n");
        run.write("al.pnt", std::string("input=modern\n<section=ctrl>\n nqdiv(:)= 8 8 8\n nqpnt=1\n<section=qpnt>\n"
                                        " iqpnt=1\n qpnt(:)= ") + q + "\n");
        EngineRun fstart(run, "al", "ph.ctr");
        ASSERT_EQ(fstart.wait(), 0) << fstart.out();
        ASSERT_NE(fstart.out().find(" Density convergence reached"), std::string::npos) << fstart.out();
        run.write("dm.ctr", "al\nini+str+scs+lrt+pnt\nphonons: dynmat+1+all\n");
        EngineRun dynmat(run, "al", "dm.ctr");
        ASSERT_EQ(dynmat.wait(), 0) << dynmat.out();
        const auto [d, text] = first_formula_matrix(dynmat.out());
        ASSERT_EQ(d.size(), 18u) << text;
        for (double e : d) EXPECT_LT(std::abs(e), 1e-6) << text;
    }
}

// At X the transverse displacements m and p converge an iteration before
// the longitudinal z (LRTFILE accuracy 1e-8: in the fifth iteration both
// Broyden steps are 1.3e-9, the pair's output against its input 2.6e-9
// and z's 1.7e-8).  A
// converged pair takes no
// part in the later iterations: DelPot and the band pass skip it, and its
// first-order density, hence its blocks of the HF and CR formulas, stays as
// it was while z goes on.  (The HF+CR block of the transverse pair is the
// small difference of the two, about 1e-2 Ry/bohr^2 of 0.3, in which the
// last mixing of the pair's density shows in the third digit; the blocks
// it is made of keep their printed digits.)  (The average over the group of
// q once rewrote such a pair's density as T plus its stale D, so that it
// took T again in every later iteration: its xx element went from 2.11 to
// -6.09 Ry/bohr^2 in the first such iteration.)
TEST(ZivazoPhononMode, FstartAtXLeavesAConvergedPairAlone) {
    Folder run("al_phonon_x");
    aluminium_phonon_folder(run, " epsrho=1e-8\n");
    ASSERT_FALSE(::testing::Test::HasFailure());
    run.write("x.ctr", "al\nini+str+scs+lrt+pnt\nphonons: fstart+3+all\n");
    EngineRun child(run, "al", "x.ctr");
    ASSERT_EQ(child.wait(), 0) << child.out();
    const std::string out = child.out();
    ASSERT_NE(out.find(" Density convergence reached"), std::string::npos) << out;

    struct Iteration {
        bool m_active = false, z_active = false;
        double hf_xx = 0.0, cr_xx = 0.0;  // of the HF and CR blocks
    };
    std::vector<Iteration> iterations;
    const std::string hf = " HF     Formula for Dynamical Matrix -------->\n",
                      cr = " CR     Formula for Dynamical Matrix -------->\n";
    for (std::size_t at = out.find(" ITERATION   1 "); at != std::string::npos;) {
        const std::size_t next = out.find(" ITERATION ", at + 1);
        const std::string text = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        Iteration it;
        const std::size_t delpot = text.find("***** DelPot   started "), delpot_end = text.find("***** DelPot   finished");
        ASSERT_TRUE(delpot != std::string::npos && delpot_end != std::string::npos) << text;
        const std::string potential = text.substr(delpot, delpot_end - delpot);
        it.m_active = potential.find("Movement::  polarization  \"m\"") != std::string::npos;
        it.z_active = potential.find("Movement::  polarization  \"0\"") != std::string::npos;
        const std::regex number(R"([-+]?\d\.\d+E[-+]\d\d)");
        auto numbers = [&number](const std::string& row) {
            std::vector<double> v;
            for (auto n = std::sregex_iterator(row.begin(), row.end(), number); n != std::sregex_iterator(); ++n)
                v.push_back(std::stod(n->str()));
            return v;
        };
        for (auto [label, xx] : {std::pair{&hf, &it.hf_xx}, {&cr, &it.cr_xx}}) {
            const std::size_t block = text.find(*label);
            ASSERT_NE(block, std::string::npos) << text;
            std::istringstream rows(text.substr(block + label->size()));
            std::string row1, row2, row3;
            std::getline(rows, row1);
            std::getline(rows, row2);
            std::getline(rows, row3);
            const std::vector<double> first = numbers(row1);
            ASSERT_TRUE(first.size() == 6 && numbers(row2).size() == 6 && numbers(row3).size() == 6) << text.substr(block, 400);
            *xx = first[0];
        }
        iterations.push_back(it);
        at = next;
    }
    ASSERT_GE(iterations.size(), 3u) << out;
    ASSERT_TRUE(iterations.front().m_active && iterations.front().z_active) << out;
    int resting = 0;
    for (std::size_t i = 1; i < iterations.size(); ++i) {
        if (iterations[i].m_active) continue;
        ASSERT_TRUE(iterations[i].z_active) << i + 1;
        ++resting;
        EXPECT_EQ(iterations[i].hf_xx, iterations[i - 1].hf_xx) << "iteration " << i + 1;
        EXPECT_EQ(iterations[i].cr_xx, iterations[i - 1].cr_xx) << "iteration " << i + 1;
    }
    EXPECT_GE(resting, 1) << out;
}

// The magnon mode reads its control strings, INIFILE, STRFILE, LRTFILE, its
// task list and makes its file plan, and needs the stored ground state;
// copper is not spin-polarised, so only the charge component v can be asked
// for.
TEST(ZivazoMagnonMode, SetUpChecksTheControlStringsTasksAndFiles) {
    struct Case {
        std::string runmode, says;
    };
    const Case cases[] = {
        {"magnons: fstart+1+0+all+v", "is not named in INPINFO"},
        {"magnons: fstart+1+0+all+mn", " <MAG_RUNTASK> :: CANNOT DO CHI_SPIN IF NSPIN=1"},
        {"magnons: fstart+1+0+3+v", "PTBtask 3"},
        {"phonons:+magnons:", " RUNMODE string not recognized!"},
        {"magnons: fstart+1+0/1+all+v", "OmegaHi"},
    };
    for (const auto& c : cases) {
        Folder run = copper_folder("ini+str+lrt", c.runmode);
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=magnons\n<section=pols>\n"
                            " pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n<section=file>\n outfile=STDOUT\n");
        EngineRun child({command_line(run, "cu", "cu.ctr")}, run.dir);
        EXPECT_EQ(child.wait(), 1) << c.runmode;
        EXPECT_NE(child.out().find(c.says), std::string::npos) << c.runmode << "\n" << child.out();
    }
}

// What the magnon response of this build lacks stops the run before the
// response run starts, naming it: a DMFT scheme, a frequency below zero in
// a density run and the transverse fields on each spin's own radial
// functions (with one spin channel those fields are refused by the task
// reader).
TEST(ZivazoMagnonMode, RefusesDmftSchemesNegativeFrequencyAndTransverseFieldsOnSpinRadialFunctions) {
    struct Case {
        const char* inpinfo;
        const char* task;
        Edits ini;
        const char* says;
        const char* scheme = "rea-dmft";  // HUBFILE's, read where INPINFO names it
    };
    const Case cases[] = {
        {"ini+str+scs+lrt+pnt+hub", "fstart+1+0+all+n", {},
         "Terminated in <STORAGE>:\nHUBFILE fe.hub, key scheme = rea-dmft:\n"},
        {"ini+str+scs+lrt+pnt", "fstart+1+0+all+mp",
         {{"norbs = 1", "norbs = 2"}, {"ispl = none", "lsco = none\nispl = none"}, {"radpot = RelaxP", "radpot = Relax"}},
         "<MAG_SETUP>:: the transverse fields (RUNMODE task letters m and p, x and y, a, b and c) with INIFILE fe.ini "
         "key radpot = Relax: each spin's own radial functions cannot carry a turned spin (the moment's rotation in a "
         "field comes out short, with a gap at zero field); give radpot = RelaxP, the radial functions of the "
         "spin-averaged potential for both spins."},
        {"ini+str+scs+lrt+pnt", "fstart+1+0+all+mp", {}, " <MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1"},
        {"ini+str+scs+lrt+pnt", "fstart+2+-5+all+n", {}, "RUNMODE field OmegaHi = -5 meV is below frequency zero"},
    };
    for (const Case& c : cases) {
        Folder run("fe_magnons_refused");
        copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt"});
        run.write("fe.ini", edited(read_file(run.path("fe.ini")), c.ini));
        run.write("fe.scs", "");
        run.write("fe.hub", std::string("<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = ") + c.scheme + "\n");
        run.write("m.ctr", std::string("fe\n") + c.inpinfo + "\nmagnons: " + c.task + "\n");
        EngineRun mag(run, "fe", "m.ctr");
        EXPECT_EQ(mag.wait(), 1) << c.task;
        EXPECT_NE(mag.out().find(c.says), std::string::npos) << c.task << "\n" << mag.out();
        EXPECT_EQ(mag.out().find("StrMsh"), std::string::npos) << "stopped before the response run";
    }
}

// The scalar field of the magnon mode on copper (the phonon tests' coarse
// set-up): at X the field exp(i q.r) and its image at q + G go through
// DelPot (the applied field and the potential of the induced density),
// the magnon band pass, the symmetrisation and the printout, and the
// response converges.  In the first iteration the induced density is
// still zero, so the potential is the field alone and its printed Fourier
// component over the cell volume is 1 (eps^-1 = 1); the converged density
// screens it (chi < 0, 0 < eps^-1 < 1).  At Gamma the field is a uniform
// shift of the potential, which at a fixed electron count changes no
// density: chi and the total potential stay 0.  A run stopped at its
// iteration count (exit 3) goes on with rstart from its stored densities to
// the uninterrupted run's values.
TEST(ZivazoMagnonMode, CopperScalarFieldScreensAtXAndAUniformShiftChangesNothing) {
    Folder run("cu_magnons");
    const std::string panels = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1";
    copy_example(run, "cu", Edits{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
                                  {panels, "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"}});
    {
        EngineRun ground(run, "cu", "cu.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    auto lrtfile = [&run](const std::string& iter) {
        run.write("cu.lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=magnons\n<section=iter>\n" + iter +
                                "<section=pols>\n pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n<section=file>\n outfile=STDOUT\n");
    };
    lrtfile("");
    run.write("cu.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 2 2 2\n");
    // The v-row value of column v (real part) of every printed block of a kind.
    auto column_v = [](const std::string& out, const std::string& kind) {
        std::vector<double> values;
        for (auto at = out.find(kind); at != std::string::npos; at = out.find(kind, at + 1)) {
            const auto row = out.find("\n v ", at);
            if (row == std::string::npos) break;
            values.push_back(std::stod(out.substr(row + 1 + 72, 11)));
        }
        return values;
    };
    struct Case {
        int iq;
        bool screened;
    };
    for (const Case c : {Case{3, true}, Case{1, false}}) {
        run.write("m.ctr", "cu\nini+str+scs+lrt+pnt\nmagnons: fstart+" + std::to_string(c.iq) + "+0+all+v\n");
        EngineRun mag(run, "cu", "m.ctr");
        const int status = mag.wait();
        const std::string out = mag.out();
        ASSERT_EQ(status, 0) << out;
        ASSERT_NE(out.find(" Density convergence reached\n"), std::string::npos) << out;
        EXPECT_NE(out.find("***** DelBnd   finished"), std::string::npos);
        const std::vector<double> chi = column_v(out, "COMPLEX SUSCEPTIBILITY"), eps = column_v(out, "COMPLEX EPSILON");
        ASSERT_GE(eps.size(), 2u) << out;
        ASSERT_EQ(chi.size(), eps.size());
        if (c.screened) {
            EXPECT_NEAR(eps.front(), 1.0, 1e-3) << "iteration 1: the applied field alone";
            EXPECT_LT(chi.back(), -0.5) << out;
            EXPECT_GT(eps.back(), 0.1);
            EXPECT_LT(eps.back(), 0.9);
            // Stopped after three iterations, then restarted.
            for (const char* kind : {"dro", "dps"}) fs::remove(run.path(std::string(kind) + "3p1w0v"));
            for (const char* kind : {"dro", "dps"}) fs::remove(run.path(std::string(kind) + "3p2w0v"));
            lrtfile(" niter1=3\n");
            EngineRun stopped(run, "cu", "m.ctr");
            EXPECT_EQ(stopped.wait(), 3) << stopped.out();
            lrtfile("");
            run.write("r.ctr", "cu\nini+str+scs+lrt+pnt\nmagnons: rstart+3+0+all+v\n");
            EngineRun restarted(run, "cu", "r.ctr");
            ASSERT_EQ(restarted.wait(), 0) << restarted.out();
            EXPECT_EQ(restarted.out().find("MODE IS SET TO ONE"), std::string::npos) << restarted.out();
            // Both converged to the density accuracy: the printed four
            // digits agree to the last one.
            EXPECT_NEAR(column_v(restarted.out(), "COMPLEX SUSCEPTIBILITY").back(), chi.back(), 2e-3);
            EXPECT_NEAR(column_v(restarted.out(), "COMPLEX EPSILON").back(), eps.back(), 2e-4);
        } else {
            for (std::size_t k = 0; k < eps.size(); ++k) {
                EXPECT_EQ(chi[k], 0.0) << k;
                EXPECT_EQ(eps[k], 0.0) << k;
            }
        }
    }
}

// The longitudinal spin field n of bcc Fe at q = 0 (the example
// fe-magnons on an 8^3 mesh).  A uniform field is a rigid shift of the
// spin bands, V_up + h and V_dn - h, at a fixed electron count: in the
// first iteration, before the induced density acts, the moment changes by
// -4 N_up N_dn / (N_up + N_dn) per Ry with the densities of states at the
// Fermi level that the run's weights print, and the charge not at all (it
// did by 25 electrons per Ry before the Fermi level moved with the field).
// The converged response enhances the change (the example compares it with
// the ground state's own moment under an applied field, bext).
TEST(ZivazoMagnonMode, IronUniformFieldShiftsTheSpinBandsAtAFixedCharge) {
    Folder run("fe_magnons");
    copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt", "fe-scf.ctr", "chi-g.ctr"});
    run.write("fe.ini", edited(read_file(run.path("fe.ini")), Edits{{"ndiv(:) = 12 12 12", "ndiv(:) = 8 8 8"}}));
    {
        EngineRun ground(run, "fe", "fe-scf.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
        EXPECT_GT(last_number_after(ground.out(), "Total magnetization found in elementary cell is"), 2.0);
    }
    fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
    EngineRun mag(run, "fe", "chi-g.ctr");
    ASSERT_EQ(mag.wait(), 0) << mag.out();
    const std::string out = mag.out();
    ASSERT_NE(out.find(" Density convergence reached\n"), std::string::npos) << out;
    // Rows n and v of column n (real parts) of every susceptibility block.
    std::vector<double> n, v;
    for (auto at = out.find("COMPLEX SUSCEPTIBILITY"); at != std::string::npos;
         at = out.find("COMPLEX SUSCEPTIBILITY", at + 1)) {
        n.push_back(std::stod(out.substr(out.find("\n n ", at) + 1 + 26, 11)));
        v.push_back(std::stod(out.substr(out.find("\n v ", at) + 1 + 26, 11)));
    }
    ASSERT_GE(n.size(), 2u) << out;
    const double up = numbers_after(out, "UP-states: TEST,TOSK,DOSK==", 2).at(0);
    const double dn = numbers_after(out, "DN-states: TEST,TOSK,DOSK==", 2).at(0);
    // DOSK is per spin of the two (the states of one spin count 1 of 2).
    const double rigid = -4.0 * (2 * up) * (2 * dn) / (2 * up + 2 * dn);
    EXPECT_NEAR(n.front(), rigid, 2e-3 * std::abs(rigid)) << "first iteration";
    for (double c : v) EXPECT_EQ(c, 0.0);
    EXPECT_LT(n.back(), 1.2 * n.front()) << "the exchange field enhances the response";
}

// The longitudinal spin response of bcc Fe above frequency zero (OmegaHi
// in meV, the example on 8^3).  At q = (0, 1/4, 1/4) 2 pi / a a small
// frequency leaves the real part at the static response, and the damping
// (the resonance weights of the pairs across the Fermi level) gives an
// imaginary part of the static part's sign, linear in the frequency at
// first (passivity and the double delta's slope; measured -0.0622 and
// -0.0623 per meV at 2 and 5 meV).  At q = 0 a uniform longitudinal field
// commutes with the Hamiltonian of a collinear magnet: the moment does not
// follow it at any frequency above zero (-3e-4 against -14.4 static).
// The interaction-matrix task (eeimat) on the 5 meV densities writes
// EEIFILE: its Fermi-surface sum of the self-consistent field's matrix
// elements is the slope of the damping, -Im chi / omega -> pi FS(n, n) at
// small omega, from other weights (the double delta against the resonance)
// and another sum (measured 0.92 on this mesh, 1.10 on 12^3, 0.96 on 16^3: the two
// Fermi-surface integrals converge differently with the mesh), and the
// pairs (n, v) and (v, n) are conjugate.
TEST(ZivazoMagnonMode, IronAboveFrequencyZeroIsDampedAndTendsToTheStaticResponse) {
    Folder ground("fe_magnons_omega");
    copy_example_files(ground, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt", "fe-scf.ctr"});
    ground.write("fe.ini", edited(read_file(ground.path("fe.ini")), Edits{{"ndiv(:) = 12 12 12", "ndiv(:) = 8 8 8"}}));
    {
        EngineRun run(ground, "fe", "fe-scf.ctr");
        ASSERT_EQ(run.wait(), 0) << run.out();
        ASSERT_TRUE(converged(run.out())) << run.out();
    }
    fs::copy_file(ground.path("fe.scf"), ground.path("fe.scs"), fs::copy_options::overwrite_existing);
    struct Point {
        const char* folder;
        const char* task;
        double re = 0.0, im = 0.0;
    };
    Point points[] = {{"fe_omega_q2_0", "fstart+2+0+all+nv"},
                      {"fe_omega_q2_2", "fstart+2+2+all+nv"},
                      {"fe_omega_q2_5", "fstart+2+5+all+nv"},
                      {"fe_omega_g_5", "fstart+1+5+all+nv"}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Point& p : points) {
        folders.push_back(std::make_unique<Folder>(p.folder));
        for (const char* name : {"fe.ini", "fe.str", "fe.lrt", "fe.pnt", "fe.scs"})
            folders.back()->write(name, read_file(ground.path(name)));
        folders.back()->write("m.ctr", std::string("fe\nini+str+scs+lrt+pnt\nmagnons: ") + p.task + "\n");
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "fe", "m.ctr"));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i]->wait(), 0) << points[i].task << "\n" << runs[i]->out();
        const std::string out = runs[i]->out();
        ASSERT_NE(out.find(" Density convergence reached\n"), std::string::npos) << points[i].task << "\n" << out;
        const auto at = out.rfind("COMPLEX SUSCEPTIBILITY");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string row = out.substr(out.find("\n n ", at) + 1, 60);
        points[i].re = std::stod(row.substr(26, 11));
        points[i].im = std::stod(row.substr(37, 11));
    }
    const Point &zero = points[0], &two = points[1], &five = points[2], &gamma = points[3];
    ASSERT_LT(zero.re, -10.0);
    EXPECT_LT(std::abs(zero.im), 1e-4 * std::abs(zero.re));
    for (const Point* p : {&two, &five}) {
        EXPECT_NEAR(p->re / zero.re, 1.0, 2e-3) << p->task;
        EXPECT_LT(p->im, 0.0) << p->task;
    }
    EXPECT_NEAR((five.im / 5.0) / (two.im / 2.0), 1.0, 0.02);
    EXPECT_LT(std::abs(gamma.re) + std::abs(gamma.im), 1e-4 * std::abs(zero.re)) << gamma.re << " " << gamma.im;

    const Folder& at5 = *folders[2];
    at5.write("e.ctr", "fe\nini+str+scs+lrt+pnt\nmagnons: eeimat+2+5+all+nv\n");
    EngineRun eei(at5, "fe", "e.ctr");
    ASSERT_EQ(eei.wait(), 0) << eei.out();
    ASSERT_TRUE(fs::exists(at5.path("eei2w5"))) << eei.out();
    // Field pair -> Fermi-surface sum (Re, Im).
    std::map<std::string, std::complex<double>> fs_sum;
    std::istringstream text(read_file(at5.path("eei2w5")));
    for (std::string line; std::getline(text, line);) {
        std::istringstream in(line);
        std::string a, b;
        int ia = 0, ib = 0;
        double re = 0.0, im = 0.0;
        if (in >> a >> ia >> b >> ib >> re >> im) fs_sum[a + b] = {re, im};
    }
    ASSERT_EQ(fs_sum.size(), 4u) << read_file(at5.path("eei2w5"));
    EXPECT_EQ(fs_sum["nv"], std::conj(fs_sum["vn"]));
    EXPECT_EQ(fs_sum["nn"].imag(), 0.0);
    const double slope = -five.im / (5.0 / 13605.8);  // per Ry^2
    EXPECT_NEAR(slope / (std::numbers::pi * fs_sum["nn"].real()), 1.0, 0.15);
}

// Fe 3p as a semicore panel of its own (nsem = 1, at -3.1 Ry, near its
// band) instead of in the core: the magnon band pass runs over both panels
// and the longitudinal response chi_nn at Gamma and at q = (0, 1/4, 1/4)
// 2 pi / a is the core run's within the two ground states' own difference
// (on 12^3 the moment is 0.3 % and the frozen-field dM/dh 0.5 % higher with
// the panel; chi_nn moves +0.7 % at Gamma and -0.6 % at q; on this 8^3 mesh
// +0.8 % and -1.1 %).
TEST(ZivazoMagnonMode, IronThreePAsASemicorePanelGivesTheResponseOfTheCoreRun) {
    const auto chi_nn = [](const std::string& folder, const Edits& edits) {
        Folder run(folder);
        copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt", "fe-scf.ctr", "chi-g.ctr", "chi-q2.ctr"});
        run.write("fe.ini", edited(read_file(run.path("fe.ini")), edits));
        std::array<double, 2> chi{};
        EngineRun ground(run, "fe", "fe-scf.ctr");
        EXPECT_EQ(ground.wait(), 0) << ground.out();
        if (!converged(ground.out())) return chi;
        fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
        const char* controls[] = {"chi-g.ctr", "chi-q2.ctr"};
        for (std::size_t c = 0; c < 2; ++c) {
            EngineRun mag(run, "fe", controls[c]);
            EXPECT_EQ(mag.wait(), 0) << mag.out();
            const std::string out = mag.out();
            EXPECT_NE(out.find(" Density convergence reached\n"), std::string::npos) << out;
            const auto at = out.rfind("COMPLEX SUSCEPTIBILITY");
            if (at == std::string::npos) continue;
            chi[c] = std::stod(out.substr(out.find("\n n ", at) + 1 + 26, 11));
        }
        return chi;
    };
    const Edits mesh{{"ndiv(:) = 12 12 12", "ndiv(:) = 8 8 8"}};
    const auto core = chi_nn("fe_magnons_core", mesh);
    Edits panel = mesh;
    panel.push_back({"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-3.1,0.0)\n<subsection=lmto>"});
    const auto semicore = chi_nn("fe_magnons_semicore", panel);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_LT(core[c], -10.0) << "point " << c;
        EXPECT_NEAR(semicore[c] / core[c], 1.0, 0.015) << "point " << c;
    }
}

// Without spin-orbit coupling a spinor state of ferromagnetic iron is a
// pure spin state, so the spinor ground state is the plain one.  Ordered by
// energy over both spins, a spinor state changes its spin where a majority
// and a minority band cross, and the tetrahedra interpolating it mixed the
// two spins' bands: on this mesh the moment came out 2.272 against 2.200
// mu_B, the energy 0.14 mRy higher.  What is left between the two runs
// comes from the groups they reduce the mesh with (the spinor run keeps
// the 8 operations that keep the moment's axis).
TEST(ZivazoMagnonMode, IronSpinorGroundStateWithoutSpinOrbitIsThePlainOne) {
    struct Result {
        double moment = 0.0, energy = 0.0;
    };
    auto ground = [](bool spinor) {
        Folder run(spinor ? "fe_spinor_ground" : "fe_plain_ground");
        copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe-scf.ctr"});
        Edits edits{{"ndiv(:) = 12 12 12", "ndiv(:) = 6 6 6"}};
        if (spinor) {
            edits.push_back({"norbs = 1", "norbs = 2"});
            edits.push_back({"ispl = none", "lsco = none\nispl = none"});
        }
        run.write("fe.ini", edited(read_file(run.path("fe.ini")), edits));
        EngineRun child(run, "fe", "fe-scf.ctr");
        Result r;
        EXPECT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        EXPECT_TRUE(converged(out)) << out;
        const std::vector<double> e = numbers_after(out, " *       TOTAL ENERGY    =");
        if (!e.empty()) r.energy = e.back();
        if (!spinor) {
            const std::vector<double> m = numbers_after(out, " Total magnetization found in elementary cell is");
            if (!m.empty()) r.moment = m.back();
            return r;
        }
        // The spin moment of the sphere and of the interstitial, last iteration.
        const auto inter = out.rfind(" M_z   = (");
        if (inter == std::string::npos || inter == 0) return r;
        const auto sphere = out.rfind(" M_z   = (", inter - 1);
        if (sphere == std::string::npos) return r;
        r.moment = std::stod(out.substr(inter + 10, 14)) + std::stod(out.substr(sphere + 10, 14));
        return r;
    };
    const Result plain = ground(false), spinor = ground(true);
    EXPECT_GT(plain.moment, 2.0);
    EXPECT_NEAR(spinor.moment, plain.moment, 2e-3);
    EXPECT_NEAR(spinor.energy, plain.energy, 2e-5);
}

// With spin-orbit coupling the longitudinal spin field n at Gamma still
// gives the derivative of the spin moment in a uniform field, which two
// ground states in the fields +-h give independently: copper with spinor
// orbitals and lsco auto, 10 x 10 x 10 (within 0.5 %; on 12 x 12 x 12 within
// 0.1 %).  The magnon run refused spin-orbit coupling before.
TEST(ZivazoMagnonMode, CopperWithSpinOrbitCouplingAtGammaIsTheSlopeOfTheFrozenFields) {
    Folder run("cu_magnons_spin_orbit");
    copy_example_files(run, "cu-spinor-magnons", {"cu.ini", "cu.str", "cu.lrt", "cu.pnt", "cu-scf.ctr", "chi-g.ctr"});
    const Edits spinors{{"norbs = 1", "norbs = 2"}, {"ndiv(:) = 6 6 6", "ndiv(:) = 10 10 10"}};
    run.write("cu.ini", edited(read_file(run.path("cu.ini")), spinors));
    {
        EngineRun ground(run, "cu", "cu-scf.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
        EXPECT_NE(ground.out().find(" SO-energy = ("), std::string::npos) << ground.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    const std::string ini = read_file(run.path("cu.ini"));  // as the ground state rewrote it
    // The cell's spin moment: the sphere's and the interstitial's M_z of the
    // last iteration.
    const auto moment = [](const std::string& out) {
        const auto inter = out.rfind(" M_z   = (");
        const auto sphere = inter == std::string::npos ? inter : out.rfind(" M_z   = (", inter - 1);
        if (sphere == std::string::npos || out.substr(out.find(')', inter) + 2, 10) != "int.region") return std::nan("");
        return std::stod(out.substr(inter + 10, 14)) + std::stod(out.substr(sphere + 10, 14));
    };
    const double h = 0.002;
    double m[2] = {0.0, 0.0};
    run.write("field.ctr", "cu\nini+str+scs\nscf\n");
    for (int i = 0; i < 2; ++i) {
        run.write("cu.ini", edited(ini, {{"name = Cu", "name = Cu\nbext = " + std::to_string(i == 0 ? h : -h)}}));
        EngineRun field(run, "cu", "field.ctr");
        ASSERT_EQ(field.wait(), 0) << field.out();
        ASSERT_TRUE(converged(field.out())) << field.out();
        m[i] = moment(field.out());
    }
    const double frozen = (m[0] - m[1]) / (2.0 * h);
    EXPECT_LT(frozen, -4.0);
    run.write("cu.ini", ini);
    EngineRun mag(run, "cu", "chi-g.ctr");
    ASSERT_EQ(mag.wait(), 0) << mag.out();
    const std::string out = mag.out();
    ASSERT_NE(out.find(" Density convergence reached\n"), std::string::npos) << out;
    const auto at = out.rfind("COMPLEX SUSCEPTIBILITY");
    ASSERT_NE(at, std::string::npos) << out;
    const double nn = std::stod(out.substr(out.find("\n n ", at) + 1 + 26, 11));
    EXPECT_NEAR(nn / frozen, 1.0, 0.015) << nn << " against " << frozen;
}

// The transverse fields of spinor orbitals on bcc Fe at q = 0 in a field B
// along the moment (bext = -0.01 Ry: V_up - 0.01, V_dn + 0.01).  A uniform
// transverse field turns the moment rigidly, so chi_mm = chi_pp = M/B (in
// mu_B per Ry, with the response's sign), M the cell's spin moment: the
// Goldstone mode moved to the Larmor frequency 2B.  With the radial
// functions of the spin-averaged potential (radpot = RelaxP) the turned
// spin is in the basis: 0.998 of M/B on this mesh, 0.997 on 12^3 at
// B = -0.005.  With each spin's own radial functions (Relax) it came out
// 0.90 here and 0.83 on 12^3 at -0.005, 1/chi reaching 4.8e-4 Ry/mu_B
// at B = 0 (a gap of about 1.1 mRy), which set-up refuses now.  The
// interaction of LDA+U (U = 4 eV, J = 0.95 eV on the d shell) does not
// depend on the direction of the spin either: the moment turns as rigidly,
// its spin-flip occupations carrying the first-order potential of the
// turned shell (without it in the spin-flip records the ratio is 0.14).
// With U the ground state's density residual can stall between 1e-7 and
// 1e-6 (on one machine the printed O_rho moved by 1e-4 from one iteration
// to the next, and 80 iterations did not reach 1e-8; on another they did),
// so that case converges the density to 1e-6, ample for M to 1e-4.
TEST(ZivazoMagnonMode, IronTransverseFieldAtGammaTurnsTheMomentOfAFieldRigidly) {
    struct Case {
        const char* name;
        std::string hub;      // HUBFILE of the ground state, none when empty
        std::string epsrho;   // the ground state's density criterion
    };
    const Case cases[] = {
        {"LSDA", "", "epsrho = 1.0e-8"},
        {"LDA+U", lda_u_hubfile("Fe@1::3d"), "epsrho = 1.0e-6"},
    };
    for (const Case& c : cases) {
        Folder run("fe_magnons_transverse");
        copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt"});
        run.write("fe.ini", edited(read_file(run.path("fe.ini")),
                                   Edits{{"ndiv(:) = 12 12 12", "ndiv(:) = 6 6 6"}, {"norbs = 1", "norbs = 2"},
                                         {"ispl = none", "lsco = none\nispl = none"}, {"bext = 0.0", "bext = -0.01"},
                                         {"epsrho = 1.0e-8", c.epsrho}}));
        const std::string inp = c.hub.empty() ? "ini+str+scs" : "ini+str+scs+hub";
        if (!c.hub.empty()) run.write("fe.hub", c.hub);
        run.write("fe-scf.ctr", "fe\n" + inp + "\ncon+scf" + (c.hub.empty() ? "" : "+hbr") + "\n");
        run.write("chi-t.ctr", "fe\n" + inp + "+lrt+pnt\nmagnons: fstart+1+0+all+mp\n");
        double moment = 0.0;
        {
            EngineRun ground(run, "fe", "fe-scf.ctr");
            ASSERT_EQ(ground.wait(), 0) << c.name << "\n" << ground.out();
            const std::string out = ground.out();
            ASSERT_TRUE(converged(out)) << c.name << "\n" << out;
            // The spin moment of the sphere and of the interstitial, last iteration.
            const auto inter = out.rfind(" M_z   = (");
            ASSERT_NE(inter, std::string::npos) << out;
            ASSERT_EQ(out.substr(out.find(')', inter) + 2, 10), "int.region");
            const auto sphere = out.rfind(" M_z   = (", inter - 1);
            ASSERT_NE(sphere, std::string::npos) << out;
            moment = std::stod(out.substr(inter + 10, 14)) + std::stod(out.substr(sphere + 10, 14));
            EXPECT_GT(moment, 2.0) << c.name;
        }
        fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
        if (!c.hub.empty()) fs::copy_file(run.path("fe.hbr"), run.path("fe.hub"), fs::copy_options::overwrite_existing);
        EngineRun mag(run, "fe", "chi-t.ctr");
        ASSERT_EQ(mag.wait(), 0) << c.name << "\n" << mag.out();
        const std::string out = mag.out();
        ASSERT_NE(out.find(" Density convergence reached\n"), std::string::npos) << c.name << "\n" << out;
        const auto at = out.rfind("COMPLEX SUSCEPTIBILITY");
        ASSERT_NE(at, std::string::npos) << out;
        const double mm = std::stod(out.substr(out.find("\n m ", at) + 1 + 3, 11));
        const double pp = std::stod(out.substr(out.find("\n p ", at) + 1 + 49, 11));
        const double rotation = -moment / 0.01;
        EXPECT_NEAR(mm / rotation, 1.0, 0.02) << c.name << ": " << mm << " against " << rotation;
        EXPECT_NEAR(pp / mm, 1.0, 1e-6) << c.name;
    }
}

}  // namespace
