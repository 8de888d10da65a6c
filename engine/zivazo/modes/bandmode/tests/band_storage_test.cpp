// BND_STORAGE in a temporary project folder: statuses, task files, the
// listing file, the run level, and every refusal.

#include "bandmode/band_storage.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

// Pads with blanks to 130 characters, and would cut a longer text there: "con" becomes "con" and
// 127 blanks.
std::string text130(std::string s) {
    s.resize(130, ' ');
    return s;
}

// Every test works on real files in its own temporary folder. A test writes input files with
// write(), calls storage(), and then checks both the returned Stopped and the members that
// BND_STORAGE filled. Those members live as long as the test, so a second storage() call starts
// from what the first one left unless the test resets them.
class BandStorage : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the folder changes below, since TearDown goes back to it.
        home = std::filesystem::current_path();
        dir = engine::testing::unique_temp_path("bandstorage");
        std::filesystem::create_directories(dir / "scratch");
        // The engine runs in its working folder and names files relative to it.
        std::filesystem::current_path(dir);
        // The defaults come first, so that the scratch folder set below is the value that stays.
        zivazo::SET_DEFAULTS(run.files);
        run.project = "case";
        // The closing slash is needed because file names are appended by plain concatenation,
        // giving for example SCRATCH_DIR + "case.scr07".
        run.files.SCRATCH_DIR = (dir / "scratch").string() + "/";
        // INPINFO names both ini and str in every test, so the two files are always provided;
        // their content is a mere filler.
        for (const char* code : {"ini", "str"}) write(code, "x\n");
        window = FermiWindow{3, 8, 6, 20};
        in.task_context.ndiv = {10, 10, 10};
        // The two counts start equal, so the weights mesh is not finer than the other one.
        // WeightsSources raises ndiw1 to 20 to get the slow-mode message.
        in.ndiv1 = in.ndiw1 = 10;
    }
    void TearDown() override {
        // The listing may still be open in the folder, and some platforms refuse to delete an open
        // file.
        run.outfile.close();
        // Leave the folder before deleting it; a process whose working folder is gone can no
        // longer ask for its current path.
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and
    // BND_STORAGE sees the full text. The name is relative and relies on SetUp having changed the
    // folder; an existing file is overwritten.
    void write(const std::string& code, const std::string& text) { std::ofstream("case." + code) << text; }
    // Runs BND_STORAGE under run_until_stop, so a stop comes back as a value to check along with
    // the printed text. The lambda captures by reference, which is how window, task, lift and
    // files reach the test afterwards.
    Stopped storage(const std::string& inpinfo, const std::string& runmode) {
        run.INPINFO = text130(inpinfo);
        run.RUNMODE = text130(runmode);
        return run_until_stop([&] { BND_STORAGE(run, in, window, task, lift, files); });
    }

    std::filesystem::path home, dir;
    zivazo::RunState run;
    BandStorageInputs in;
    FermiWindow window;
    BandTaskSettings task;
    // The tests see 3 left alone for a plain scf run, 2 after most task runs, and 1 for "con"
    // alone.
    int lift = 3;
    BandRunFiles files;
};

TEST_F(BandStorage, SelfConsistentRunDeletesOldResultsAndOpensItsListing) {
    write("scf", "last good density\n");
    write("hbr", "old history\n");
    write("out", "old listing\n");
    // A leftover scratch file, which the call has to remove; checked at the end of the test.
    std::ofstream(dir / "scratch" / "case.scr07") << "stale";
    Stopped o = storage("ini+str+scs", "con+scf+hbr+out");
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(files.status("scs"), 2);  // optional input, missing
    EXPECT_EQ(files.status("con"), 1);  // to be created
    // The status reads 2 even though the call deletes the file, as checked below.
    EXPECT_EQ(files.status("scf"), 2);
    EXPECT_EQ(files.status("psi"), 1);  // kept for the density step without being requested
    EXPECT_EQ(files.output_level, 1);
    EXPECT_EQ(lift, 3);
    EXPECT_EQ(files.path("scf"), "case.scf");
    // The results of the last run go before this one starts.
    EXPECT_FALSE(std::filesystem::exists("case.scf"));
    EXPECT_FALSE(std::filesystem::exists("case.hbr"));
    // Both lines are searched as one string, which also fixes their order and that nothing is
    // printed between them. The listing's line is searched separately, so its place is left open.
    EXPECT_NE(o.printed.find("case.scf DELETED !\ncase.hbr DELETED !\n"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("case.out DELETED !"), std::string::npos);
    EXPECT_NE(o.printed.find("Message from <STORAGE>::\nStructure constants CONFILE case.con\n"
                             "cannot be found. It will be created.\n"),
              std::string::npos)
        << o.printed;
    // Asking for "out" sends printing to the listing; the density-of-states test, without "out",
    // expects OUTPUT_UNIT.
    EXPECT_EQ(run.files.PRINT_UNIT, zivazo::OUTFILE_UNIT);
    EXPECT_TRUE(run.outfile.is_open());
    // An ASSERT, because the next lines index into the vector. Names count from 1 and indices from
    // 0, so scratch[6] is scr07.
    ASSERT_EQ(files.scratch.size(), 99u);
    EXPECT_EQ(files.scratch[6], run.files.SCRATCH_DIR + "case.scr07");
    EXPECT_EQ(run.scratch.registry(1).size(), 99u);
    EXPECT_FALSE(std::filesystem::exists(files.scratch[6]));
    EXPECT_NE(o.printed.find(files.scratch[6] + " DELETED !"), std::string::npos);
}

// Each result kind that RUNMODE asks for is deleted with its line; what the
// run reads (SCSFILE, a GRPFILE of INPINFO) or keeps without being asked
// (PSKFILE of a response run) stays.
TEST_F(BandStorage, OldResultsOfTheRequestedKindsGo) {
    struct Case {
        const char* inpinfo;
        const char* runmode;
        std::vector<std::string> deleted, kept;
    };
    // The grp rows show the difference between reading and producing: named in RUNMODE the file is
    // deleted, named in INPINFO it stays. In the third row scf stays because only the four listed
    // kinds are asked for.
    const std::vector<Case> cases = {
        {"ini+str+scs", "con+scf", {"scf"}, {"scs", "hbr", "psi", "bnd"}},
        {"ini+str+scs", "atm+grp+scf+hbr", {"atm", "grp", "scf", "hbr"}, {"scs", "hpp", "psk"}},
        {"ini+str+scs", "hpp+psi+psk+bnd", {"hpp", "psi", "psk", "bnd"}, {"scs", "scf", "atm"}},
        {"ini+str+grp", "con+scf", {"scf"}, {"grp"}},
        {"ini+str+scs", "con+lrt", {}, {"psk", "scf"}},
    };
    // Set for all rows, but meant for the last one, where psk is kept although RUNMODE does not
    // name it.
    in.lrt_scheme = LRT_SCHEME_LRTSCF;
    for (const Case& c : cases) {
        // All files are written anew for each row, because the row before has deleted some of
        // them.
        for (const char* code : {"scs", "atm", "grp", "scf", "hbr", "hpp", "psi", "psk", "bnd"}) write(code, "old\n");
        task = BandTaskSettings{};
        Stopped o = storage(c.inpinfo, c.runmode);
        ASSERT_FALSE(o.stopped) << c.runmode << "\n" << o.printed;
        for (const std::string& code : c.deleted) {
            EXPECT_FALSE(std::filesystem::exists("case." + code)) << c.runmode << ": " << code;
            EXPECT_NE(o.printed.find("case." + code + " DELETED !\n"), std::string::npos) << c.runmode << ": " << code;
        }
        for (const std::string& code : c.kept) {
            EXPECT_TRUE(std::filesystem::exists("case." + code)) << c.runmode << ": " << code;
            EXPECT_EQ(o.printed.find("case." + code + " DELETED !"), std::string::npos) << c.runmode << ": " << code;
        }
    }
}

TEST_F(BandStorage, DensityOfStatesTaskReadsItsFileAndWidensTheWindow) {
    // Four steps from -1 to 1 are 0.5 wide, so edos[1] is -1 + 0.5 = -0.5. Four points with both
    // ends included would give about -0.33 instead.
    write("dos", "<SECTION=CTRL>\n nenrdos = 4\n emindos = -1\n emaxdos = 1\n");
    Stopped o = storage("ini+str+scs", "dos");
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(task.tasks.dos, 1);
    EXPECT_EQ(task.edos[1], -0.5);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{window.nbfirst, window.nblast, window.nbcross}), (std::array{1, 20, 20}));
    EXPECT_EQ(lift, 2);
    EXPECT_EQ(run.files.PRINT_UNIT, run.files.OUTPUT_UNIT);
}

TEST_F(BandStorage, LevelRulesOfTheTasks) {
    struct Case {
        const char* runmode;
        int level;
        int lift;
    };
    // A fat-band task after a density-level result does not force the bands
    // level; other tasks do; "con" alone stops after the structure.
    write("fat", "<SECTION=CTRL>\n<SECTION=DIRS>\n 1\n G-X\n 0,0,0,1,0,0\n");
    // Compare "scf+fat" with "fat": with scf the level stays 1 and lift 3, alone the same task
    // gives 4 and 2. "scf+frs" gives 4 and 2 in spite of its scf.
    const Case cases[] = {{"con", 0, 1}, {"scf+fat", 1, 3}, {"fat", 4, 2}, {"scf+frs", 4, 2}, {"psk+lrt", 4, 2}};
    for (const auto& c : cases) {
        // Both are changed by the call: without the reset the second row would start with the lift
        // of 1 left by "con".
        task = BandTaskSettings{};
        lift = 3;
        Stopped o = storage("ini+str", c.runmode);
        ASSERT_FALSE(o.stopped) << c.runmode << "\n" << o.printed;
        EXPECT_EQ(files.output_level, c.level) << c.runmode;
        EXPECT_EQ(lift, c.lift) << c.runmode;
    }
}

TEST_F(BandStorage, WaveFunctionFilesKeptForLaterSteps) {
    in.lrt_scheme = LRT_SCHEME_LRTSCF;
    ASSERT_FALSE(storage("ini+str", "con").stopped);
    // The response scheme alone brings this about, since RUNMODE names only "con".
    EXPECT_EQ(files.status("psk"), 1);
    EXPECT_EQ(files.status("psi"), 0);  // the output level is 0, not 1
}

TEST_F(BandStorage, Refusals) {
    struct Case {
        const char* what;
        const char* inpinfo;
        const char* runmode;
        int lmto;
        const char* file;  // written before the call, "" for none
        const char* expected;
        // Rows that leave this out get 1.
        int method = 1;  // INIFILE method: 1 asa, 2 plw
    };
    // Refusals go both ways: hop and hub must exist when INPINFO names them, while pnt and pot
    // must not exist when RUNMODE asks for them, unlike the result kinds that are simply deleted.
    // The "fat" row stops because no case.fat is written, so there are no directions to read.
    const Case cases[] = {
        {"missing INIFILE", "ini+str+hop", "scf", 1, "", "Terminated in <STORAGE>::\nHoppings integrals HOPFILE case.hop\n"},
        {"missing HUBFILE", "ini+str+hub", "scf", 1, "", "Hubbard corrections HUBFILE case.hub\nshould exist for this mode."},
        {"existing PNTFILE", "ini+str", "scf+pnt", 1, "pnt", "Q-points PNTFILE case.pnt\nshould not exist for this mode."},
        {"existing POTFILE", "ini+str", "scf+pot", 1, "pot", "Full potential POTFILE case.pot\nshould not exist if input parameter ICPOT=1"},
        {"only the listing", "ini+str", "out", 1, "", "Terminated in <STORAGE>:\nRunMode is not recoginzed. If this is a "},
        {"real space without ftr", "ini+str", "scf", 3, "", "For real-space calculations of the hamiltonian,"},
        {"dirs without lines", "ini+str", "fat", 1, "", "High Symmetry Directions Settings not found!"},
        {"Green-function task", "ini+str", "grf", 1, "",
         "The Green-function task (GRFFILE) runs in the DMFT pass: it needs a DMFT scheme in HUBFILE (scheme = "
         "ima-dmft, rat-dmft, rea-dmft or guz-dmft) and hub in INPINFO."},
        {"hybridisation task", "ini+str", "hyb", 1, "", "The hybridisation task (HYBFILE) runs in the DMFT pass"},
        {"spectral-image task", "ini+str", "img", 1, "", "The spectral-image task (IMGFILE) runs in the DMFT pass"},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that the pnt file of one row is not there for the next.
        SetUp();
        if (*c.file) write(c.file, "x\n");
        in.lmto = c.lmto;
        in.task_context.method = c.method;
        Stopped o = storage(c.inpinfo, c.runmode);
        // EXPECT and not ASSERT, so that a failing row still reaches TearDown and the later rows
        // run.
        EXPECT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
        // The text may arrive in the printed output or in the stop message; joining them spares
        // each row from saying which.
        EXPECT_NE((o.printed + o.message).find(c.expected), std::string::npos) << c.what << "\n" << o.printed << o.message;
        TearDown();
    }
    SetUp();
    std::filesystem::remove("case.ini");
    Stopped o = storage("ini+str", "scf");
    // Here the whole output is compared, line by line, so an extra line would fail the test too.
    EXPECT_EQ(o.lines(), (std::vector<std::string>{"Terminated in <STORAGE>::", "INIFILE case.ini",
                                                   "should exist for this mode."}));
}

// The optics task runs on the LMTO bands too: its file is read and the run
// goes on as a task run (run level bands).
TEST_F(BandStorage, OpticsTaskOfTheLmtoBandsIsTaken) {
    in.lmto = 1;
    // No case.opt is written, and the task is still taken. It lowers lift to 2 even with scf in
    // RUNMODE, as frs does.
    const Stopped o = storage("ini+str", "scf+opt");
    ASSERT_FALSE(o.stopped) << o.printed << o.message;
    EXPECT_EQ(task.tasks.opt, 1);
    EXPECT_EQ(lift, 2);
}

// The topology task of the LMTO bands, with atomic spheres and with plane
// waves, is taken for every scheme.
TEST_F(BandStorage, TopologyTaskOfTheLmtoBands) {
    struct Case {
        const char* scheme;
        int method;        // INIFILE method: 1 asa, 2 plw
        const char* says;  // "": taken
    };
    const Case cases[] = {
        {"chern", 1, ""},
        {"z2inv", 1, ""},
        {"trims", 1, ""},
        {"weyls", 1, ""},
        {"chern", 2, ""},
        {"z2inv", 2, ""},
        {"trims", 2, ""},
        {"weyls", 2, ""},
    };
    for (const Case& c : cases) {
        // Names the scheme and method in any failure message raised within this row.
        SCOPED_TRACE(std::string(c.scheme) + ", method " + std::to_string(c.method));
        SetUp();
        in.lmto = 1;
        in.task_context.method = c.method;
        write("top", std::string("<FILE=TOPFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ") + c.scheme + "\n");
        const Stopped o = storage("ini+str", "top");
        const bool stops = *c.says != 0;
        EXPECT_EQ(o.stopped, stops) << c.scheme << "\n" << o.printed << o.message;
        if (stops) {
            EXPECT_NE((o.printed + o.message).find(c.says), std::string::npos) << o.printed << o.message;
        } else {
            EXPECT_EQ(task.tasks.top, 1);
        }
    }
}

TEST_F(BandStorage, WeightsSources) {
    write("frs", "<SECTION=CTRL>\n ndiv(:) = 8,8,8\n<SECTION=FILE>\n enrfile = auto\n");
    // The frs file sets enrfile = auto, and with no case.enr in the folder the run stops.
    Stopped o = storage("ini+str", "frs");
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.message, "<STORAGE>:: ENRFILE SHOULD EXIST");
    write("enr", "bands\n");
    // Only case.enr has been added since the refused call, so its presence is what lets the run go
    // on.
    o = storage("ini+str", "frs");
    EXPECT_FALSE(o.stopped) << o.printed;

    // Without a weights file a finer weights mesh is slow, and says so.
    in.ndiw1 = 20;
    // Drops the frs settings of the calls above, leaving a plain scf run with ndiw1 = 20 against
    // ndiv1 = 10. The message is a warning: the run must not stop.
    task = BandTaskSettings{};
    o = storage("ini+str", "scf");
    ASSERT_FALSE(o.stopped);
    EXPECT_NE(o.printed.find("<STORAGE>:: QUPFILE DOES NOT EXIST, SLOW MODE!!!"), std::string::npos);
}

}  // namespace
}  // namespace bandmode
