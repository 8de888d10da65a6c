/*
 * Checks the steps that prepare a superconductivity run: the control strings, the name fields, the
 * file storage and the settings file. Calls that may refuse their input go through run_until_stop,
 * which turns a stop into a result whose printed lines and message can be compared. The
 * SupraFolder fixture supplies a private folder and a RunState whose project path is the stem of
 * the file names. SUP_STORAGE and SUP_READSUP both work on that shared RunState, so tests that
 * loop over cases must reset what an earlier case left behind.
 */
#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/supra_settings.h"
#include "supercond/supra_storage.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

// A line counts once however often it holds the text.
int count_lines(const engine::testing::Stopped& s, const std::string& what) {
    int n = 0;
    for (const auto& l : s.lines()) n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Pads with blanks, or cuts, to the fixed width of 130 characters used for INPINFO and RUNMODE.
std::string line130(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(SupraControlStrings, AcceptedAndRefused) {
    struct Case {
        const char* inpinfo;
        const char* runmode;
        const char* refused;     // "" when accepted
        const char* translated;  // the leftover the report shows
    };
    // Each recognized code is replaced by three blanks, and anything but blanks and "+" left over
    // is an error. So "ini+str+hop" leaves "hop", and the second "fat" stays because a code is
    // taken once.
    const Case cases[] = {
        {"ini+str+pnt+lrt+sup", "omg", "", ""},
        {"lrt + SUP", "fatomg", "", ""},  // blanks go, case folds; codes need no "+"
        {"ini+str+hop", "omg", "INPINFO", "   +   +hop"},
        {"finite", "omg", "INPINFO", "f   te"},  // "ini" cut out, the letters left over
        {"", "omg", "INPINFO", "Error: Blank INPINFO String!"},
        {"ini", "fat+fat", "RUNMODE", "   +fat"},  // each code once
        {"ini", "", "RUNMODE", "Error: Blank RUNMODE String!"},
        {"ini", "omg+dos", "RUNMODE", "   +dos"},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, because SUP_CTRLINF rewrites its arguments in place.
        std::string inpinfo = line130(c.inpinfo), runmode = line130(c.runmode);
        const auto s = run_until_stop([&] { supercond::SUP_CTRLINF(inpinfo, runmode); });
        const std::string refused = c.refused;
        EXPECT_EQ(s.stopped, !refused.empty()) << c.inpinfo << " | " << c.runmode;
        if (refused.empty()) continue;
        const auto lines = s.lines();
        ASSERT_EQ(lines.size(), 4u) << s.printed;
        EXPECT_EQ(lines[0], "Terminated in <CTRLINF>:");
        EXPECT_EQ(lines[1], refused + " string contains errors.");
        EXPECT_EQ(lines[3], refused + " string translated:" + c.translated) << s.printed;
    }
    // On success the caller's strings come back in normal form: lower case, inner blanks removed,
    // padded to 130 again.
    std::string inpinfo = line130("lrt + SUP"), runmode = line130("FAT omg");
    supercond::SUP_CTRLINF(inpinfo, runmode);
    EXPECT_EQ(inpinfo, line130("lrt+sup"));
    EXPECT_EQ(runmode, line130("fatomg"));
}

TEST(SupraControlStrings, NameFieldsRefuseFoldersAndWildcards) {
    // Both the slash and the bare ".." are refused, as are the wildcard characters.
    for (const char* bad : {"../x", "a/b", "q*", "q?", "q[1]", ".."}) {
        const auto s = run_until_stop([&] { supercond::check_name_field("QVEC", bad); });
        EXPECT_TRUE(s.stopped) << bad;
        EXPECT_NE(s.message.find("QVEC"), std::string::npos) << s.message;
    }
    // Single dots and commas must stay legal, so that coordinates such as "0.5,0,0" can serve as a
    // name.
    for (const char* good : {"q001", "X.1", "0.5,0,0"}) {
        EXPECT_FALSE(run_until_stop([&] { supercond::check_name_field("QVEC", good); }).stopped) << good;
    }
}

class SupraFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("supra_control_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "scratch");
        zivazo::SET_DEFAULTS(run.files);
        zivazo::INIT_FILE_GROUPS(run.files);
        // Set after the defaults, so that the test's own scratch folder is the one that holds.
        run.files.SCRATCH_DIR = (dir / "scratch").string() + "/";
        run.project = (dir / "case").string();
        // The sup code is needed here: SUP_READSUP stops without it when a settings file is
        // present.
        run.INPINFO = line130("ini+str+pnt+lrt+sup");
    }
    void TearDown() override {
        // The listing lies inside dir, so it is closed before the folder is removed.
        if (run.outfile.is_open()) run.outfile.close();
        fs::remove_all(dir);
    }
    void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    fs::path dir;
    zivazo::RunState run;
};

TEST_F(SupraFolder, StorageSetsTheRunLevelOfTheFurthestResult) {
    struct Case {
        const char* runmode;
        int level;
    };
    // The highest code decides, whatever the order: fat gives 1, omg, pds and fre give 2, eli, res
    // and lam give 3. So "fat+res" is 3, while "out" on its own adds nothing.
    const Case cases[] = {{"out", 0}, {"", 0}, {"fat", 1}, {"omg+fat", 2}, {"pds", 2},
                          {"fre", 2}, {"eli", 3}, {"fat+res", 3}, {"lam", 3}};
    for (const Case& c : cases) {
        run.RUNMODE = line130(c.runmode);
        supercond::SupraFiles files;
        int fat_calls = 0;
        // Not a valid level, so a call that returns nothing cannot pass for level 0.
        int level = -1;
        const auto s = run_until_stop([&] {
            level = supercond::SUP_STORAGE(run, files, [&](const std::string& p) {
                ++fat_calls;
                EXPECT_EQ(p, (dir / "case.fat").string());
            });
        });
        ASSERT_FALSE(s.stopped) << s.message;
        EXPECT_EQ(level, c.level) << c.runmode;
        EXPECT_EQ(fat_calls, std::string(c.runmode).find("fat") != std::string::npos ? 1 : 0) << c.runmode;
        // Checked for every case: the path is filled in even when omg is not among the codes.
        EXPECT_EQ(files[supercond::OMG].path, (dir / "case.omg").string());
        // The "out" case opens the listing on the shared run; it must not stay open for the next
        // case.
        if (run.outfile.is_open()) run.outfile.close();
    }
}

TEST_F(SupraFolder, StorageDeletesOnlyTheRunsOwnOldFiles) {
    write(dir / "case.out", "old listing\n");
    write(dir / "scratch" / "case.scr07", "x");
    write(dir / "scratch" / "case.scr7", "x");     // not a name of this run
    write(dir / "scratch" / "other.scr07", "x");   // another project
    run.RUNMODE = line130("omg");
    supercond::SupraFiles files;
    // An empty callback will do, as RUNMODE has no fat code to trigger it.
    auto s = run_until_stop([&] { supercond::SUP_STORAGE(run, files, {}); });
    ASSERT_FALSE(s.stopped);
    EXPECT_TRUE(fs::exists(dir / "case.out"));  // OUTFILE not asked for: left alone
    EXPECT_FALSE(fs::exists(dir / "scratch" / "case.scr07"));
    EXPECT_TRUE(fs::exists(dir / "scratch" / "case.scr7"));
    EXPECT_TRUE(fs::exists(dir / "scratch" / "other.scr07"));
    // Together with the next check this shows that the one deletion reported is that of
    // case.scr07.
    EXPECT_EQ(count_lines(s, " DELETED !"), 1) << s.printed;
    EXPECT_EQ(count_lines(s, "case.scr07 DELETED !"), 1) << s.printed;
    // Scratch names run from 01 to 99 with two digits, which is why case.scr7 is not one of them.
    ASSERT_EQ(files.scratch.size(), 99u);
    EXPECT_EQ(files.scratch[0].substr(files.scratch[0].size() - 2), "01");
    EXPECT_EQ(run.files.PRINT_UNIT, run.files.OUTPUT_UNIT);

    // Adding out changes the outcome for the listing: the old one is deleted, a new empty one is
    // opened, and printing moves to OUTFILE_UNIT.
    run.RUNMODE = line130("omg+out");
    s = run_until_stop([&] { supercond::SUP_STORAGE(run, files, {}); });
    ASSERT_FALSE(s.stopped);
    EXPECT_EQ(count_lines(s, (dir / "case.out").string() + " DELETED !"), 1) << s.printed;
    EXPECT_TRUE(run.outfile.is_open());
    EXPECT_EQ(run.files.PRINT_UNIT, zivazo::OUTFILE_UNIT);
    EXPECT_EQ(engine::testing::read_file(dir / "case.out"), "");
}

TEST_F(SupraFolder, SettingsFileDefaultsUnitsAndMeshes) {
    zivazo::IniSettings ini;
    // Both meshes differ from nq at the start, so the later comparison proves that they were
    // overwritten.
    ini.ndiv = {8, 8, 8};
    ini.weight_mesh = {16, 16, 16};
    const std::array<int, 3> nq{4, 4, 2};
    struct Case {
        const char* wunits;
        int index;  // 0: refused
    };
    // Matching here goes by the first letter, unlike the strict unit check of the free-energy
    // file: "electronvolt" gives 1 and "R" gives 3. "meV" is refused because no unit begins with
    // m.
    const Case cases[] = {{"eV", 1}, {"ev", 1}, {"E", 1}, {"electronvolt", 1}, {"K", 2}, {"kelvin", 2},
                          {"rsm", 3}, {"R", 3}, {"THz", 4}, {"t", 4}, {"meV", 0}};
    for (const Case& c : cases) {
        // The header is deliberately written with mixed case and blanks around the equals sign,
        // and must still be recognized.
        write(dir / "case.sup", std::string("<FILE=SUPFILE, Input = Modern>\n<section=ctrl>\n wunits=") + c.wunits + "\n");
        supercond::SuperconductivitySettings sup;
        // Starts at a value other than 0, so that the 0 expected after a successful read must come
        // from the call.
        int kind = 3;
        const auto s = run_until_stop([&] { supercond::SUP_READSUP(run, nq, ini, kind, sup); });
        EXPECT_EQ(s.stopped, c.index == 0) << c.wunits;
        if (c.index == 0) {
            EXPECT_NE(s.message.find("<SUPFILE> Wunits not recognized"), std::string::npos);
            continue;
        }
        EXPECT_EQ(sup.wunits, c.index) << c.wunits;
        EXPECT_EQ(kind, 0);
    }
    EXPECT_EQ(ini.ndiv, nq);
    EXPECT_EQ(ini.weight_mesh, nq);
    EXPECT_EQ(ini.semicore_mesh, nq);

    // No ctrl section: every default; the file is rewritten with its header only.
    write(dir / "case.sup", "<FILE=SUPFILE,INPUT=MODERN>\n");
    supercond::SuperconductivitySettings sup;
    // A value that is not the default, to show that reading resets old settings even without a
    // ctrl section.
    sup.mustar = 9;
    int kind = 3;
    ASSERT_FALSE(run_until_stop([&] { supercond::SUP_READSUP(run, nq, ini, kind, sup); }).stopped);
    EXPECT_EQ(sup.dos, 1.0);
    EXPECT_EQ(sup.vel, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(sup.mustar, 0.15);
    EXPECT_EQ(sup.tcexp, 10.0);
    EXPECT_EQ(sup.wthres, 0.1);
    EXPECT_EQ(sup.wunits, 4);

    // A user's remark after the value must not disturb reading, and one key can fill the whole
    // vector.
    write(dir / "case.sup", "<FILE=SUPFILE,INPUT=MODERN>\n<section=ctrl>\n mustar=0.1 ! mine\n vel(:)=1 2 3\n");
    ASSERT_FALSE(run_until_stop([&] { supercond::SUP_READSUP(run, nq, ini, kind, sup); }).stopped);
    EXPECT_EQ(sup.mustar, 0.1);
    EXPECT_EQ(sup.vel[2], 3.0);
    const std::string rewritten = engine::testing::read_file(dir / "case.sup");
    EXPECT_NE(rewritten.find("! CONTROL PARAMETERS:"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("! Coulomb pseudopotential (mu*)"), std::string::npos) << rewritten;
}

TEST_F(SupraFolder, RefusedSettingsFilesStayAsWritten) {
    zivazo::IniSettings ini;
    struct Case {
        std::string inpinfo, text, says;
    };
    // The first case has a file but no sup code, the second the code but no file. The fourth puts
    // input=modern behind 80 other characters, where it is not accepted. The fifth has one
    // misspelt key beside a valid one, which is enough to stop.
    const Case cases[] = {
        {"ini+str", "<FILE=SUPFILE,INPUT=MODERN>\n", "<SUPFILE> identifier not found!"},
        {"ini+sup", "", "<SUPFILE> not found!"},
        {"ini+sup", "<FILE=SUPFILE>\n", "<SUPFILE> format not recognized!"},
        {"ini+sup", std::string(80, 'x') + "input=modern\n", "<SUPFILE> format not recognized!"},
        {"ini+sup", "<FILE=SUPFILE,INPUT=MODERN>\n<section=ctrl>\n mustar=0.1\n muster=2\n", "<SECTION=CTRL>"},
        {"ini+sup", "<FILE=SUPFILE,INPUT=MODERN>\n<section=ctrl>\n wunits=meV\n", "<SUPFILE> Wunits not recognized"},
    };
    for (const Case& c : cases) {
        run.INPINFO = line130(c.inpinfo);
        // Clears the file of the previous case; otherwise the case with empty text would find one.
        fs::remove(dir / "case.sup");
        if (!c.text.empty()) write(dir / "case.sup", c.text);
        supercond::SuperconductivitySettings sup;
        int kind = 0;
        const auto s = run_until_stop([&] { supercond::SUP_READSUP(run, {4, 4, 4}, ini, kind, sup); });
        EXPECT_TRUE(s.stopped) << c.text;
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << c.text << s.printed << s.message;
        if (!c.text.empty()) {
            // A successful read rewrites the settings file, so this makes sure that a refusal
            // comes before any rewriting and the user's text is kept.
            EXPECT_EQ(engine::testing::read_file(dir / "case.sup"), c.text);
        }
    }
}

}  // namespace
