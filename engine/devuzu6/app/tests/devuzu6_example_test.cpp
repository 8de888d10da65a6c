// The older engine's two examples by the recipe of examples/README.md:
// each runs its fifteen set-up steps and ends at its run level, struc, with
// status 0.  The group order, the irreducible k-points and the touching
// radius are those of example_references.py (spglib and the closed form).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";
const std::string kAtomicData = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/Nuvrel/";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Example {
    std::string name;
    std::string kpoints;  // the count line of the valence mesh
};

// Runs the example in a copy of its folder; `edit` changes the INIFILE text.
EngineRun run_example(const Folder& run, const std::string& name, const std::string& ini_from = "",
                      const std::string& ini_to = "") {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-" + name + "/";
    for (const std::string ext : {".ini", ".str", ".ctr"}) {
        std::string text = read_file(dir + name + ext);
        if (ext == ".ini" && !ini_from.empty()) {
            const auto at = text.find(ini_from);
            if (at != std::string::npos) text.replace(at, ini_from.size(), ini_to);
        }
        run.write(name + ext, text);
    }
    return EngineRun({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|" + name + ".ctr|" + name +
                      ".log|" + name + ".abr"},
                     run.dir, kDevuzu6);
}

TEST(Devuzu6ExampleRecipe, BothExamplesRunTheirSetUpAndStopAtTheirRunLevel) {
    const Example examples[] = {
        {"cu", " K-points generated  for main valence panel:  145\n"},
        {"fe", " K-points generated  for main valence panel:  256\n"},
    };
    const char* steps[] = {"MakeATM ", "MakeGRP ", "MakeSYM ", "MakeSMT ", "MakeFFT ", "MakePLW ", "MakeSCF ", "MakeHAN ",
                           "MakeTEI ", "MakeENV ", "MakeTTR ", "ReadHUB ", "ReadHOP ", "ReadPNT ", "MakeUPG "};
    for (const auto& e : examples) {
        Folder run("devuzu6_recipe");
        EngineRun r = run_example(run, e.name);
        EXPECT_EQ(r.wait(), 0) << e.name << r.out();
        const std::string out = r.out();
        std::size_t at = 0;
        for (const char* step : steps) {
            const auto started = out.find("***** " + std::string(step) + " started ", at);
            ASSERT_NE(started, std::string::npos) << e.name << " " << step << "\n" << out;
            at = out.find("***** " + std::string(step) + " finished", started);
            ASSERT_NE(at, std::string::npos) << e.name << " " << step;
        }
        EXPECT_TRUE(holds(out, " Group elements discovered for lattice :  48\n")) << out;
        EXPECT_TRUE(holds(out, e.kpoints)) << out;
        EXPECT_TRUE(holds(out, " ================================================================\n"
                               " No band structure calculation\n"))
            << out;
        EXPECT_FALSE(holds(out, "Terminated in")) << out;
    }
}

// Copper: one atom in the fcc cell touches its twelve images at a/(2 sqrt 2),
// the radius kept to three decimals; the starting density holds the 29
// electrons of the nucleus and is stored as cu.scs, which the set-up reads
// back and writes as cu.scf byte for byte, both in the older layout (no
// "VERSION=2" and no control section); a second run, from cu.scs, writes
// the same file.
TEST(Devuzu6ExampleRecipe, CopperSphereAndStartingDensityRoundTrip) {
    Folder run("devuzu6_recipe_cu");
    EngineRun first = run_example(run, "cu");
    EXPECT_EQ(first.wait(), 0) << first.out();
    const std::string out = first.out();
    EXPECT_TRUE(holds(out, " MT-sphere blowed   until  touching =   2.411941    \n")) << out;
    EXPECT_TRUE(holds(out, " MT-sphere is now set to the  value =   2.411000    \n")) << out;
    EXPECT_TRUE(holds(out, " Charge in elementary cell must be     29.0000000\n")) << out;
    ASSERT_TRUE(fs::exists(run.path("cu.scs")));
    EXPECT_FALSE(fs::exists(run.path(".scs")));
    const std::string scf = read_file(run.path("cu.scf"));
    EXPECT_EQ(scf, read_file(run.path("cu.scs"))) << "the stored density read and written back is bit-exact";
    EXPECT_EQ(scf.substr(0, scf.find('\n') + 1), " <FILE=SCFFILE,INPUT=MODERN>\n");
    EXPECT_FALSE(holds(scf, "<SECTION=CTRL>"));

    EngineRun second({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir,
                     kDevuzu6);
    EXPECT_EQ(second.wait(), 0) << second.out();
    EXPECT_FALSE(holds(second.out(), "Start building initial charge density:")) << second.out();
    EXPECT_EQ(read_file(run.path("cu.scf")), scf);
}

// RUNMODE con+grp: the group file is an output of the set-up, written over
// whatever file of that name was there (an old one is never read back as
// the group), and the starting density stays in the scratch file: without
// scf or pot in RUNMODE no cu.scf or cu.pot is left.
TEST(Devuzu6ExampleRecipe, TheGroupFileIsWrittenWhenAskedAndNoUnaskedFileIsLeft) {
    Folder run("devuzu6_recipe_grp");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    for (const std::string file : {"cu.ini", "cu.str"}) run.write(file, read_file(dir + file));
    run.write("cu.ctr", "cu\nini+str+scs\ncon+grp\n");
    run.write("cu.grp", "not a group file\n");
    EngineRun g({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir, kDevuzu6);
    EXPECT_EQ(g.wait(), 0) << g.out();
    const std::string grp = read_file(run.path("cu.grp"));
    EXPECT_EQ(grp.rfind("<FILE=GRPFILE,INPUT=MODERN>\n", 0), 0u) << grp;
    EXPECT_TRUE(holds(grp, " nSys = 48 ")) << grp;
    EXPECT_FALSE(fs::exists(run.path("cu.scf")));
    EXPECT_FALSE(fs::exists(run.path("cu.pot")));
    EXPECT_FALSE(fs::exists(run.path("cu.scr04")));
}

// A rotation file (STRFILE rsys=A) whose fourth element is the product of
// two proper rotations, Z(pi/2) and Z(pi): the rotation by 3 pi/2, a group
// element of its own, so copper's set-up finds the four rotations about z.
TEST(Devuzu6ExampleRecipe, ARotationFileProductOfTwoProperRotationsIsAnElement) {
    Folder run("devuzu6_recipe_kov");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    run.write("cu.ini", read_file(dir + "cu.ini"));
    std::string str = read_file(dir + "cu.str");
    const std::string rsys = "  rsys=C                 ! (C)ubic or (H)exagonal system\n";
    ASSERT_NE(str.find(rsys), std::string::npos);
    str.replace(str.find(rsys), rsys.size(), "  rsys=A\n  kovfile=cu.kov\n");
    run.write("cu.str", str);
    run.write("cu.kov", "4\nU\n1\nZ\n2\npi/2\nZ\n3\npi\nC\n4\n2 3\n");
    run.write("cu.ctr", "cu\nini+str+scs\ncon\n");
    EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 0) << r.out();
    EXPECT_TRUE(holds(r.out(), " Group elements discovered for lattice :   4\n")) << r.out();
    EXPECT_FALSE(holds(r.out(), "Wrong reference to rotation")) << r.out();
}

// The one-atom density of copper carried onto the cell doubled along each
// translation (examples/devuzu6-cu8): its 8 atoms each pair with the one
// stored atom, no atomic density is built, and the stored plane waves that
// lie inside the new sphere are taken over (example_references.py).
TEST(Devuzu6ExampleRecipe, TheOneAtomDensityCarriesOntoTheEightAtomCell) {
    Folder one("devuzu6_recipe_cu1");
    EngineRun first = run_example(one, "cu");
    ASSERT_EQ(first.wait(), 0) << first.out();
    Folder run("devuzu6_recipe_cu8");
    run.write("cu8.scs", read_file(one.path("cu.scs")));
    EngineRun r = run_example(run, "cu8");
    EXPECT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_FALSE(holds(out, "Start building initial charge density:")) << out;
    EXPECT_TRUE(holds(out, " Group elements discovered for lattice : 384\n")) << out;
    EXPECT_TRUE(holds(out, " Start reading SCFFILE:   \n\n Plane waves: old=   3942; new=   3942; coinciding     530\n"))
        << out;
    EXPECT_FALSE(holds(out, "Terminated in")) << out;
    EXPECT_TRUE(holds(out, "\n No band structure calculation\n")) << out;
    EXPECT_EQ(read_file(run.path("cu8.scs")), read_file(one.path("cu.scs"))) << "the stored density stays as it was";
    EXPECT_FALSE(holds(read_file(run.path("cu8.scf")), "VERSION=2")) << "the carried density is written in the older layout";
}

// The eight-atom density carried onto the same cell with its second atom
// moved off its site (a restart after a displacement): the atom layout is
// the same, so atom i takes stored atom i and no atomic density is built.
TEST(Devuzu6ExampleRecipe, AStoredDensityCarriesOntoTheCellWithADisplacedAtom) {
    Folder run("devuzu6_recipe_moved");
    EngineRun first = run_example(run, "cu8");
    ASSERT_EQ(first.wait(), 0) << first.out();
    ASSERT_TRUE(fs::exists(run.path("cu8.scs")));
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu8/";
    std::string str = read_file(dir + "cu8.str");
    str.replace(str.find("  0.5, 0.5, 0\n"), 14, "  0.52, 0.5, 0\n");
    run.write("cu8.str", str);
    EngineRun moved({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu8.ctr|cu8.log|cu8.abr"}, run.dir,
                    kDevuzu6);
    EXPECT_EQ(moved.wait(), 0) << moved.out();
    const std::string out = moved.out();
    EXPECT_FALSE(holds(out, "Cannot find an association")) << out;
    EXPECT_FALSE(holds(out, "Start building initial charge density:")) << out;
    EXPECT_TRUE(holds(out, " Start reading SCFFILE:")) << out;
}

// A stored density that does not fit stops the set-up, naming the file,
// and is left as it was: one cut short, and one whose atoms have no partner
// in the current cell (copper's one-atom density under a two-atom cell with
// its second atom off the fcc sites).
TEST(Devuzu6ExampleRecipe, AStoredDensityThatDoesNotFitStopsNamingIt) {
    Folder one("devuzu6_recipe_stored");
    EngineRun first = run_example(one, "cu");
    ASSERT_EQ(first.wait(), 0) << first.out();
    const std::string stored = read_file(one.path("cu.scs"));

    Folder cut("devuzu6_recipe_cut");
    cut.write("cu.scs", stored.substr(0, stored.size() / 2));
    EngineRun short_file = run_example(cut, "cu");
    EXPECT_EQ(short_file.wait(), 1) << short_file.out();
    EXPECT_TRUE(holds(short_file.out(), "Terminated in <READSCF>:\nStored density file SCFFILE cu.scs\nline ")) << short_file.out();
    EXPECT_EQ(read_file(cut.path("cu.scs")), stored.substr(0, stored.size() / 2));

    Folder two("devuzu6_recipe_unpaired");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    std::string ini = read_file(dir + "cu.ini"), str = read_file(dir + "cu.str");
    ini.replace(ini.find("natom = 1\n"), 10, "natom = 2\n");
    ini.replace(ini.find("is(:) = 1\n"), 10, "is(:) = 1 1\n");
    str.replace(str.find("natom=1 "), 8, "natom=2 ");
    str.insert(str.find("\n", str.find("<SECTION=BASS>")) + 1, "  1/4, 1/4, 1/4\n");
    two.write("cu.ini", ini);
    two.write("cu.str", str);
    two.write("cu.ctr", read_file(dir + "cu.ctr"));
    two.write("cu.scs", stored);
    EngineRun r({two.dir.string() + "|" + two.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, two.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 1) << r.out();
    EXPECT_TRUE(holds(r.out(), "Cannot find an association between old and new\nstructures to built initial charge density\n"
                               "SCFFILE. Delete SCFFILE and restart the program.\n"))
        << r.out();
    EXPECT_EQ(read_file(two.path("cu.scs")), stored);
}

// MakeHAN's smoothing roots: an accuracy of 1 or more has none, and the
// older engine stops with its own text for both root searches.
TEST(Devuzu6ExampleRecipe, AnAccuracyWithoutSmoothingRootStopsWithTheOlderText) {
    Folder run("devuzu6_recipe_garoot");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    std::string ini = read_file(dir + "cu.ini");
    const std::string ffts = "<section=ffts>\n";
    ini.insert(ini.find(ffts) + ffts.size(), "epsg = 2.0\n");
    run.write("cu.ini", ini);
    for (const std::string ext : {".str", ".ctr"}) run.write("cu" + ext, read_file(dir + "cu" + ext));
    EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 1) << r.out();
    EXPECT_TRUE(holds(r.out(), " NO ROOT FOUND IN <GAROOT>")) << r.out();
    EXPECT_FALSE(holds(r.out(), "INI_MAKEHAN_GAROOT")) << r.out();
}

// The kept CONFILE: a rerun on the same set-up reads it; a changed cell
// rebuilds it, since its fingerprint holds the cell and the positions; and
// the newer engine, whose routines make the same records, rebuilds it too,
// since the fingerprint names the program that keeps the file (the two files
// differ in that name alone), and so does the older engine after it.
TEST(Devuzu6ExampleRecipe, TheKeptStructureConstantsAreTheOlderEnginesOwn) {
    Folder run("devuzu6_recipe_confile");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    const std::string older_ini = read_file(dir + "cu.ini");
    for (const std::string ext : {".str", ".ctr"}) run.write("cu" + ext, read_file(dir + "cu" + ext));
    const std::string stale = "Structure constants CONFILE cu.con\ndoes not match current setup.";
    struct Step {
        const char* what;
        std::string program, ini;
        bool rebuilt;
    };
    std::string newer_ini = read_file(std::string(SORVANE_EXAMPLES_DIR) + "cu/cu.ini");
    newer_ini.replace(newer_ini.find("lift = SCF"), 10, "lift = struc");
    std::string larger = older_ini;
    larger.replace(larger.find("par0 = 6.822"), 12, "par0 = 6.900");
    const Step steps[] = {
        {"first run", kDevuzu6, older_ini, false},
        {"rerun", kDevuzu6, older_ini, false},
        {"another cell", kDevuzu6, larger, true},
        {"the same cell again", kDevuzu6, older_ini, true},
        {"the newer engine", std::string(SORVANE_STAGE_DIR) + "/bin/zivazo", newer_ini, true},
        {"the older engine after it", kDevuzu6, older_ini, true},
    };
    std::string kept[2];
    for (const auto& step : steps) {
        run.write("cu.ini", step.ini);
        EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir,
                    step.program);
        EXPECT_EQ(r.wait(), 0) << step.what << r.out();
        EXPECT_EQ(holds(r.out(), stale), step.rebuilt) << step.what << r.out();
        kept[step.program == kDevuzu6 ? 0 : 1] = read_file(run.path("cu.con"));
    }
    // Past the magic and the fingerprint (its length, then its bytes) the
    // records are the same; the older file's fingerprint is the newer one's
    // with the program's name in front.
    const auto body = [](const std::string& file) {
        std::uint64_t n = 0;
        for (int i = 7; i >= 0; --i) n = n * 256 + static_cast<unsigned char>(file.at(8 + static_cast<std::size_t>(i)));
        return std::pair{file.substr(16, n), file.substr(16 + n)};
    };
    const auto [older_fp, older_records] = body(kept[0]);
    const auto [newer_fp, newer_records] = body(kept[1]);
    EXPECT_EQ(older_records, newer_records);
    ASSERT_GT(older_fp.size(), newer_fp.size());
    EXPECT_EQ(older_fp.substr(older_fp.size() - newer_fp.size()), newer_fp);
}

// The group order and the irreducible points of an 8 x 8 x 8 mesh for
// further lattices (copper on every site, atomic spheres), as spglib gives
// them (example_references.py).
TEST(Devuzu6SetupRuns, GroupOrdersAndIrreduciblePointsAgreeWithSpglib) {
    struct Lattice {
        std::string name;
        std::vector<std::string> tran, bass;
        std::string rsys, ctoa;
        int order, kpoints;
    };
    const Lattice lattices[] = {
        {"sc", {"1, 0, 0", "0, 1, 0", "0, 0, 1"}, {"0, 0, 0"}, "C", "1.00000", 48, 35},
        {"scc", {"1, 0, 0", "0, 1, 0", "0, 0, 1"}, {"0, 0, 0", "1/2, 1/2, 1/2"}, "C", "1.00000", 96, 35},
        {"dia", {"0, 1/2, 1/2", "1/2, 0, 1/2", "1/2, 1/2, 0"}, {"0, 0, 0", "1/4, 1/4, 1/4"}, "C", "1.00000", 48, 29},
        {"hcp", {"1, 0, 0", "-0.5, 0.8660254037844386, 0", "0, 0, 1.633"}, {"0, 0, 0", "0.5, 0.28867513459481287, 0.8165"},
         "H", "1.63300", 24, 50},
    };
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    const std::string ini0 = read_file(dir + "cu.ini"), str0 = read_file(dir + "cu.str");
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    for (const auto& l : lattices) {
        Folder run("devuzu6_lattice");
        const auto natom = std::to_string(l.bass.size());
        std::string is;
        for (std::size_t a = 0; a < l.bass.size(); ++a) is += " 1";
        std::string ini = replaced(ini0, "natom = 1\n", "natom = " + natom + "\n");
        ini = replaced(ini, "is(:) = 1\n", "is(:) =" + is + "\n");
        ini = replaced(ini, "ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8");
        ini = replaced(ini, "fulpot = PLW", "fulpot = ASA");
        std::string str = replaced(str0, "natom=1 ", "natom=" + natom + " ");
        str = replaced(str, "ctoa= 1.00000", "ctoa= " + l.ctoa);
        str = replaced(str, "rsys=C", "rsys=" + l.rsys);
        std::string tran, bass;
        for (const auto& t : l.tran) tran += "  " + t + "\n";
        for (const auto& b : l.bass) bass += "  " + b + "\n";
        str = replaced(str, "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", tran);
        str = replaced(str, "<SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0\n", "<SECTION=BASS>          ! BASIS ATOMS :\n" + bass);
        run.write("case.ini", ini);
        run.write("case.str", str);
        run.write("case.ctr", "case\nini+str+scs\ncon\n");
        EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|case.ctr|case.log|case.abr"},
                    run.dir, kDevuzu6);
        EXPECT_EQ(r.wait(), 0) << l.name << r.out();
        const std::string out = r.out();
        std::string order = std::to_string(l.order), k = std::to_string(l.kpoints);
        order.insert(0, 4 - order.size(), ' ');
        k.insert(0, 5 - k.size(), ' ');
        EXPECT_TRUE(holds(out, " Group elements discovered for lattice :" + order + "\n")) << l.name << out;
        EXPECT_TRUE(holds(out, " K-points generated  for main valence panel:" + k + "\n")) << l.name << out;
    }
}

// A rotational system in STRFILE that differs from the one the lattice
// has is a warning: the run goes on with the system given (copper read as
// hexagonal keeps the 8 operations of the hexagonal table that fcc holds).
TEST(Devuzu6ExampleRecipe, AMismatchedRotationalSystemWarnsAndTheGivenOneIsUsed) {
    Folder run("devuzu6_recipe_rsys");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    std::string str = read_file(dir + "cu.str");
    str.replace(str.find("rsys=C"), 6, "rsys=H");
    for (const std::string ext : {".ini", ".ctr"}) run.write("cu" + ext, read_file(dir + "cu" + ext));
    run.write("cu.str", str);
    EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|cu.ctr|cu.log|cu.abr"}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_TRUE(holds(out, " CHECK INPUT ROTATIONAL SYSTEM!\n Found rotational system:C\n Input rotational system:H\n")) << out;
    EXPECT_TRUE(holds(out, " Group elements discovered for lattice :   8\n Hexagonal rotational  system is  used :   H\n")) << out;
}

// fulpot FTB takes the tight-binding loop: at struc it ends after its
// Vecgen step; at scf the Hubbard step has nothing to do without a
// correlated scheme, and the band pass stops for want of a hopping file.
TEST(Devuzu6ExampleRecipe, TheTightBindingLoopRunsItsVecgenStep) {
    Folder run("devuzu6_recipe_ftb");
    EngineRun r = run_example(run, "fe", "fulpot = ASA", "fulpot = FTB");
    EXPECT_EQ(r.wait(), 0) << r.out();
    EXPECT_TRUE(holds(r.out(), " Result from VECGEN for direct/reciprocal spaces -->\n")) << r.out();
    EXPECT_TRUE(holds(r.out(), "***** Vecgen   finished")) << r.out();
    EXPECT_TRUE(holds(r.out(), "\n No band structure calculation\n")) << r.out();
    EXPECT_FALSE(holds(r.out(), "***** Strmsh")) << r.out();

    Folder scf("devuzu6_recipe_ftb_scf");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-fe/";
    std::string ini = read_file(dir + "fe.ini");
    ini.replace(ini.find("fulpot = ASA"), 12, "fulpot = FTB");
    ini.replace(ini.find("lift = struc"), 12, "lift = SCF");
    for (const std::string ext : {".str", ".ctr"}) scf.write("fe" + ext, read_file(dir + "fe" + ext));
    scf.write("fe.ini", ini);
    EngineRun s({scf.dir.string() + "|" + scf.dir.string() + "/|" + kAtomicData + "|fe.ctr|fe.log|fe.abr"}, scf.dir, kDevuzu6);
    EXPECT_EQ(s.wait(), 1) << s.out();
    EXPECT_TRUE(holds(s.out(), "                ITERATION   1\n")) << s.out();
    EXPECT_TRUE(holds(s.out(), "***** HubPOT   finished")) << s.out();
    EXPECT_TRUE(holds(s.out(), " The tight-binding method needs the hopping file: add hop to INPINFO.\n")) << s.out();
}

// At run level scf the band stream goes on into the LMTO loop and runs its
// iterations through the band pass and the new density (the loop's ends
// are shown in devuzu6_lmto_loop_test.cpp).
TEST(Devuzu6ExampleRecipe, AtLevelScfTheLoopRunsItsBandPass) {
    Folder run("devuzu6_recipe_scf");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-fe/";
    run.write("fe.ini", edited(read_file(dir + "fe.ini"),
                               {{"lift = struc", "lift = SCF"}, {"niter1 = 40", "niter1 = 1"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 6 6 6"}}));
    for (const std::string ext : {".str", ".ctr"}) run.write("fe" + ext, read_file(dir + "fe" + ext));
    EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|fe.ctr|fe.log|fe.abr"}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 3) << r.out();
    const std::string out = r.out();
    for (const char* step : {"Scrcon  ", "FullPOT ", "Bands   ", "FullRHO ", "RenCOR  ", "Energy  "})
        EXPECT_TRUE(holds(out, "***** " + std::string(step) + " finished")) << step << out;
    EXPECT_TRUE(holds(out, "                ITERATION   1\n")) << out;
    EXPECT_FALSE(holds(out, "is not available in this build.")) << out;
}

}  // namespace
