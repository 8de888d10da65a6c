// The floquet mode's input side: CTRLINF, FLO_READFLO and STORAGE.

#include "structure/floquet_run_strings.h"
#include "structure/floquet_settings.h"
#include "structure/floquet_storage.h"
#include "structure_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zivazo {
namespace {

using testing::capture;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

// Pads with blanks, or cuts, to exactly 130 characters. The control strings and the file names in
// messages are printed at that full width, so the expected texts have to be built the same way.
std::string text130(std::string s) {
    s.resize(130, ' ');
    return s;
}

// ---- CTRLINF --------------------------------------------------------------

TEST(Ctrlinf, AcceptedStringsAreNormalised) {
    struct Case {
        const char* inpinfo;
        const char* runmode;
        const char* inpinfo_after;
        const char* runmode_after;
    };
    // The rows show what normalising does: blanks go and capitals become small. The plus signs are
    // optional and are kept as given, so "inistrflohophub" comes back without any.
    const Case cases[] = {
        {" INI + STR + Flo ", "  DOS + out", "ini+str+flo", "dos+out"},
        {"inistrflohophub", "frsfat", "inistrflohophub", "frsfat"},
        {"ini+str+scs+hop+hub+flo+pnt+grp", "frs+fat+dos+out", "ini+str+scs+hop+hub+flo+pnt+grp", "frs+fat+dos+out"},
    };
    for (const auto& c : cases) {
        // CTRLINF rewrites both strings in place, so each row works on its own copies and compares
        // them after the call.
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        Outcome o = capture([&] { CTRLINF(inpinfo, runmode); });
        // ASSERT leaves the test at once. After a refusal the strings may hold half-processed
        // text, and comparing them would only hide the real cause.
        ASSERT_FALSE(o.stopped) << c.inpinfo << " / " << c.runmode << "\n" << o.printed;
        EXPECT_EQ(inpinfo, text130(c.inpinfo_after));
        EXPECT_EQ(runmode, text130(c.runmode_after));
    }
}

TEST(Ctrlinf, RefusedStringsPrintWhatWasLeft) {
    struct Case {
        const char* what;
        const char* inpinfo;
        const char* runmode;
        std::string lines;
    };
    // The "translated" text shows how the check works: a recognised code is replaced by three
    // blanks, and whatever remains is the error. For "ini+ini" the first code is blanked and the
    // second stays, which gives "   +ini", so a repeated code is refused like an unknown one.
    const Case cases[] = {
        {"ini twice", "ini+ini", "dos",
         "INPINFO string contains errors.\nINPINFO string read      :" + text130("ini+ini") +
             "\nINPINFO string translated:" + text130("   +ini") + "\n"},
        {"blank INPINFO", "   ", "dos",
         "INPINFO string translated:" + text130("Error: Blank INPINFO String!") + "\n"},
        {"blank RUNMODE", "ini", "",
         "RUNMODE string translated:" + text130("Error: Blank RUNMODE String!") + "\n"},
        {"band-mode code", "ini", "scf", "RUNMODE string read      :" + text130("scf") + "\n"},
        {"structure constants", "ini", "dos+con", "RUNMODE string translated:" + text130("   +con") + "\n"},
        {"screened constants", "ini", "ftr", "RUNMODE string translated:" + text130("ftr") + "\n"},
        {"output code in INPINFO", "ini+dos", "dos", "INPINFO string translated:" + text130("   +dos") + "\n"},
        {"INPINFO first", "xyz", "scf", "INPINFO string contains errors."},
    };
    for (const auto& c : cases) {
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        Outcome o = capture([&] { CTRLINF(inpinfo, runmode); });
        EXPECT_TRUE(o.stopped) << c.what;
        // Searching backwards from position 0 can match only at the very start, so the heading has
        // to be the first thing printed.
        EXPECT_EQ(o.printed.rfind("Terminated in <CTRLINF>:\n", 0), 0u) << c.what << "\n" << o.printed;
        // The rows hold only a part of the report, so this looks for it anywhere in the text.
        EXPECT_NE(o.printed.find(c.lines), std::string::npos) << c.what << "\n" << o.printed;
    }
    // With both strings bad, the stop on INPINFO comes first and RUNMODE is not mentioned at all.
    // The table can check only for text that is present, so the absence is tested here.
    std::string inpinfo = "xyz", runmode = "scf";
    Outcome o = capture([&] { CTRLINF(inpinfo, runmode); });
    EXPECT_EQ(o.printed.find("RUNMODE"), std::string::npos);
}

// ---- FLO_READFLO ------------------------------------------------------------

class FloFile : public testing::ProjectFolder {
protected:
    // The default INPINFO names the flo file. A test of a missing identifier passes a string
    // without that code.
    FloquetFiles flo_files(const std::string& inpinfo = "ini+str+flo") const {
        return FloquetFiles{project(), text130(inpinfo), "flo"};
    }
    // Writes the text as the project's flo file before each call, so a rewrite left by an earlier
    // case cannot influence the next one. To read the file as it stands, call FLO_READFLO
    // directly.
    Outcome read(const std::string& text, FloquetSettings& flo) {
        write_file(file("flo"), text);
        const FloquetFiles f = flo_files();
        return capture([&] { FLO_READFLO(f, flo); });
    }
};

// A first record without any section is a complete file: each setting keeps its default and the
// rewrite has nothing to add.
TEST_F(FloFile, DefaultsFromAFirstRecordAlone) {
    FloquetSettings flo;
    flo.nfzone = 7;  // the reader starts from the defaults, not from the caller's values
    const std::string text = "<FILE=FLOFILE,INPUT=MODERN>\n";
    Outcome o = read(text, flo);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(flo.nfzone, 0);
    EXPECT_EQ(flo.omgflo, 0.0);
    EXPECT_EQ(flo.rfa, 0);
    EXPECT_EQ(flo.phivec, 0.0);
    EXPECT_EQ(flo.phimag, 0.0);
    EXPECT_EQ(flo.vp1, (Vec3{1, 0, 0}));
    EXPECT_EQ(flo.vp2, (Vec3{0, 1, 0}));
    EXPECT_EQ(flo.mf1, (Vec3{1, 0, 0}));
    EXPECT_EQ(flo.mf2, (Vec3{0, 1, 0}));
    // The default limits already carry the signs that the reader gives to typed values: the lower
    // one is negative and the upper one positive.
    EXPECT_EQ(flo.bndlow, -1.0e14);
    EXPECT_EQ(flo.bndtop, 1.0e14);
    EXPECT_EQ(flo.numlow, 0);
    EXPECT_EQ(flo.numtop, 0);
    EXPECT_EQ(read_file(file("flo")), text);
}

// The values are picked so that the stored form differs from the typed one wherever the reader
// decodes: words, expressions, the # sign and the signs of the limits.
TEST_F(FloFile, ValuesAndTheirDecoding) {
    FloquetSettings flo;
    // The blanks and mixed capitals in "T r u E" must not matter, and # stands for the default.
    // Several items may share a line when a semicolon separates them.
    Outcome o = read("<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n"
                     "  nfzone=3; omgflo=0.25\n  rfakey= T r u E\n  phivec=pi/2; phimag=#\n"
                     "  vp1(:)=0, 0, 1\n  mf2(:)=sqrt(2)/2,sqrt(2)/2,0\n"
                     "  bndlow=0.5; bndtop=-2\n  numlow=2; numtop=9\n",
                     flo);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(flo.nfzone, 3);
    EXPECT_EQ(flo.omgflo, 0.25);
    EXPECT_EQ(flo.rfa, 1);
    // Expressions are evaluated in floating point, so they are compared with a tolerance. Plain
    // numbers such as 0.25 are compared exactly.
    EXPECT_NEAR(flo.phivec, std::numbers::pi / 2, 1e-14);
    EXPECT_EQ(flo.phimag, 0.0);
    EXPECT_EQ(flo.vp1, (Vec3{0, 0, 1}));
    // sqrt(2)/2 and sqrt(0.5) are the same number, about 0.70711, reached by different operations
    // that may differ in the last digit.
    EXPECT_NEAR(flo.mf2[0], std::sqrt(0.5), 1e-14);
    // The limits come out with their signs turned: 0.5 is stored as -0.5, and the upper limit
    // typed as -2 becomes 2.
    EXPECT_EQ(flo.bndlow, -0.5);
    EXPECT_EQ(flo.bndtop, 2.0);
    EXPECT_EQ(flo.numlow, 2);
    EXPECT_EQ(flo.numtop, 9);

    // The rewrite gives every item its label; a second one changes nothing.
    const std::string once = read_file(file("flo"));
    EXPECT_NE(once.find("! Rotating Field Approximation"), std::string::npos) << once;
    EXPECT_NE(once.find("! CONTROL PARAMETERS:"), std::string::npos) << once;
    const FloquetFiles f = flo_files();
    // The reader is called directly, because read() would put the original text back and the
    // second pass would not see the rewritten file.
    ASSERT_FALSE(capture([&] { FLO_READFLO(f, flo); }).stopped);
    // Labels must not pile up or shift. If the rewrite were not stable, each run of the program
    // would change the user's file again.
    EXPECT_EQ(read_file(file("flo")), once);
}

TEST_F(FloFile, RotatingFieldWords) {
    // "NoneAtAll" counts as "none", so the word may go on after its first letters, and capitals
    // make no difference. The signs # and ? give the default, 0. Other words stop the reader,
    // "false" among them, as EveryBadFileStops shows.
    const std::pair<const char*, int> cases[] = {{"none", 0}, {"NoneAtAll", 0}, {"#", 0}, {"?", 0}, {"true", 1}, {"TRUE", 1}};
    for (const auto& [word, rfa] : cases) {
        FloquetSettings flo;
        Outcome o = read("<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  rfakey=" + std::string(word) + "\n", flo);
        ASSERT_FALSE(o.stopped) << word << o.printed;
        EXPECT_EQ(flo.rfa, rfa) << word;
    }
}

TEST_F(FloFile, ShippedExampleIsNormalised) {
    // The folder name must end in a separator, because the file's path is appended to it directly.
    const std::string shipped = read_file(std::string(SORVANE_EXAMPLES_DIR) + "si/si.flo");
    // An empty text would be refused as an unknown format. Stopping here points at the example
    // that could not be read instead of at the reader.
    ASSERT_FALSE(shipped.empty());
    FloquetSettings flo;
    Outcome o = read(shipped, flo);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_GT(flo.nfzone, 0);
    // The comparison is byte for byte, so a change to the labels or columns of the rewrite means
    // the shipped example has to be updated too.
    EXPECT_EQ(read_file(file("flo")), shipped);
}

TEST_F(FloFile, OverwriteFalseWithCapitalsAndBlanks) {
    FloquetSettings flo;
    // This first record is accepted with blanks around the equals signs. The structure reader is
    // stricter and refuses "INPUT = MODERN".
    const std::string text = "<FILE=FLOFILE, INPUT = MODERN, OVERWRITE = FALSE>\n<section=ctrl>\n  nfzone=2\n";
    ASSERT_FALSE(read(text, flo).stopped);
    EXPECT_EQ(flo.nfzone, 2);
    // The small letters of the section header survive, which shows that the file was not written
    // back.
    EXPECT_EQ(read_file(file("flo")), text);
}

TEST_F(FloFile, EveryBadFileStops) {
    struct Case {
        const char* what;
        std::string text;
        std::string expect;
    };
    // Each row breaks one rule. The numeric limits work from both sides: -1 zones are refused as
    // negative and 1000000000 as too many for the memory. The nan rows cover vectors and a phase,
    // since nan reads as a number and needs its own check. In the last row 70 blanks push the item
    // past the columns that the reader accepts.
    const Case cases[] = {
        {"no input=modern", "<FILE=FLOFILE>\n", "<FLOFILE> format not recognized!"},
        {"empty file", "", "<FLOFILE> format not recognized!"},
        {"rfa word", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  rfakey=on\n",
         "<FLO_READFLO> :: RFA KEYWORD NOT RECOGNIZED"},
        {"rfa false", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  rfakey=false\n",
         "<FLO_READFLO> :: RFA KEYWORD NOT RECOGNIZED"},
        {"two components", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  vp1(:)=0,1\n",
         "<CALC>:: # of \",\" mismatch in the expression"},
        {"blanks do not separate", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  mf1(:)=1 0 0\n",
         "<CALC>:: # of \",\" mismatch in the expression"},
        {"unknown key", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=1; field=3\n", "<SECTION=CTRL>"},
        {"unreadable number", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  omgflo=fast\n",
         "cannot be read. Check for correct format."},
        {"negative zones", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=-1\n", "nfzone = -1 in FLOFILE "},
        {"zones past the memory", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=1000000000\n",
         "nfzone = 1000000000 in FLOFILE "},
        {"vector not a number", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  vp1(:)=nan,0,0\n",
         "The value nan in "},
        {"second vector not a number", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  vp2(:)=0,nan,0\n",
         "The value nan in "},
        {"field not a number", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  mf1(:)=0,0,nan\n",
         "The value nan in "},
        {"phase not a number", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  phivec=nan\n", "The value nan in "},
        {"vector too far right", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n" + std::string(70, ' ') + "vp2(:)=0,0,1\n",
         "Character string to be read by this subroutine"},
    };
    for (const auto& c : cases) {
        FloquetSettings flo;
        Outcome o = read(c.text, flo);
        EXPECT_TRUE(o.stopped) << c.what;
        // A stop can carry its text in two ways. The short message must match completely, while
        // the printed report only has to contain the expected part.
        EXPECT_TRUE(o.message == c.expect || o.printed.find(c.expect) != std::string::npos)
            << c.what << "\n" << o.printed << o.message;
        // Reading and checking must finish before anything is written back, so a refused file
        // keeps its contents for the user to correct.
        EXPECT_EQ(read_file(file("flo")), c.text) << c.what;
    }
}

// Each half removes one condition only. First the file exists but INPINFO lacks its code; then the
// code is there and the file is gone. That ties each message to its own cause.
TEST_F(FloFile, FileNamedAndPresent) {
    FloquetSettings flo;
    FloquetFiles f = flo_files("ini+str");
    write_file(file("flo"), "<FILE=FLOFILE,INPUT=MODERN>\n");
    EXPECT_EQ(capture([&] { FLO_READFLO(f, flo); }).message, "<FLOFILE> identifier not found!");
    std::filesystem::remove(file("flo"));
    f = flo_files();
    EXPECT_EQ(capture([&] { FLO_READFLO(f, flo); }).message, "<FLOFILE> not found!");
}

// ---- STORAGE --------------------------------------------------------------

class Storage : public testing::ProjectFolder {
protected:
    // The base class goes first because it provides dir, which the following lines need. Some
    // tests call this again in mid-test to get a fresh run.
    void SetUp() override {
        ProjectFolder::SetUp();
        // The engine runs in its working folder and names files relative to it.
        if (home.empty()) home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // SET_DEFAULTS fills the file settings of a new RunState, so the test's own values have to
        // come after it or they would be lost. SCRATCH_DIR ends in a slash because scratch names
        // are appended to it directly.
        run = RunState{};
        SET_DEFAULTS(run.files);
        run.project = "case";
        run.files.SCRATCH_DIR = (dir / "scratch").string() + "/";
        std::filesystem::create_directories(dir / "scratch");
        // These three inputs exist in each test from the start. A case about a missing file
        // removes one of them or asks for another code.
        for (const char* code : {"ini", "str", "flo"}) write_file(file(code), "x\n");
        // Starts as bands 3 to 8, six in all. The 20 is the upper end to which a density-of-states
        // run widens the window.
        window = PanelWindow{3, 8, 6, 20};
    }
    void TearDown() override {
        // Undoes the steps of SetUp in reverse order, so that the process is no longer standing in
        // the test folder when the base class tears it down.
        std::filesystem::current_path(home);
        ProjectFolder::TearDown();
    }
    // Puts the padded control strings into run and calls STORAGE directly, so CTRLINF's checks do
    // not apply. An lmto of 3 selects the real-space representation; the default of 1 does not.
    Outcome storage(const std::string& inpinfo, const std::string& runmode, int lmto = 1) {
        run.INPINFO = text130(inpinfo);
        run.RUNMODE = text130(runmode);
        return capture([&] { STORAGE(run, lmto, window, kpoints, readers, files); });
    }
    std::string scratch(int n) const {
        // The number takes two digits: 2 gives case.scr02 and 17 gives case.scr17.
        return run.files.SCRATCH_DIR + "case.scr" + (n < 10 ? "0" : "") + std::to_string(n);
    }

    // Set only while it is still empty. A second SetUp in the same test therefore keeps the
    // original folder and does not record a test folder as the place to return to.
    std::filesystem::path home;
    RunState run;
    PanelWindow window;
    // SetUp renews run and window but not kpoints, readers or files. What a case stores in these
    // members stays there for later cases of the same test.
    KPointRequest kpoints;
    // A test fills in only the reader whose effect it needs. STORAGE also runs with readers left
    // unset, as the constants test relies on.
    TaskFileReaders readers;
    FloquetRunFiles files;
};

TEST_F(Storage, DensityOfStatesRun) {
    // Counts the calls, to show that the reader of the dos task runs exactly once.
    int dos_reads = 0;
    readers.dos = [&](KPointRequest& k) {
        ++dos_reads;
        // Mode 1 needs no symmetry lines. Modes 2 and 3 do, and they stop the run when there are
        // none.
        k.mode = 1;
    };
    Outcome o = storage("ini+str+flo", "dos");
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(dos_reads, 1);
    EXPECT_EQ(files.dos_task, 1);
    EXPECT_EQ(files.frs_task, 0);
    EXPECT_EQ(files.fat_task, 0);
    // The window 3 to 8 is replaced by the full range: bands 1 to 20, which is 20 - 1 + 1 = 20
    // bands.
    EXPECT_EQ((std::array{window.nbmin, window.nbmax, window.nbwin}), (std::array{1, 20, 20}));
    EXPECT_EQ(run.lift, 2);
    // Without "out" in RUNMODE, printing goes to the normal output unit. With it, the unit is
    // OUTFILE_UNIT, as the test of stale outputs checks.
    EXPECT_EQ(run.files.PRINT_UNIT, run.files.OUTPUT_UNIT);
    // The three values of in_use are told apart by the tests: 2 for a file that exists and is
    // read, 1 for one that the run will create, and 0 for one that takes no part.
    EXPECT_EQ(files.ini.in_use, 2);
    EXPECT_EQ(files.str.name, "case.str");
    EXPECT_EQ(files.hop.in_use, 0);
    EXPECT_EQ(files.psk.in_use, 1);
    // An ASSERT, because the next lines index the list up to 98. The list counts from 0 and the
    // file names from 01, so entry 98 is file 99.
    ASSERT_EQ(files.scratch.size(), 99u);
    EXPECT_EQ(files.scratch[0], scratch(1));
    EXPECT_EQ(files.scratch[98], scratch(99));
    EXPECT_EQ(run.scratch.registry(1).size(), 99u);
}

TEST_F(Storage, ConstantsFilesToBeCreated) {
    // Called without CTRLINF's check: the structure constants requested in
    // RUNMODE and missing are noted and will be created.
    Outcome o = storage("ini", "dos+con+ftr", 3);
    ASSERT_FALSE(o.stopped) << o.printed;
    // The whole output is compared, so the order counts: the structure constants come first as a
    // message, then the screened ones as a warning.
    EXPECT_EQ(o.printed, "Message from <STORAGE>::\nStructure constants CONFILE " + text130("case.con") +
                             "\ncannot be found. It will be created.\nWarning from <STORAGE>::\n"
                             "Screened  constants FTRFILE " + text130("case.ftr") +
                             "\ncannot be found. It will be created.\n");
    EXPECT_EQ(files.con.in_use, 1);
    EXPECT_EQ(files.ftr.in_use, 1);

    // Present, they are read; ftr outside the real-space representation takes no part.
    SetUp();
    // Only con is created. With lmto 1, the missing ftr file must neither be reported nor marked
    // for creation.
    write_file(file("con"), "x\n");
    o = storage("ini", "fat+con+ftr", 1);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(o.printed, "");
    EXPECT_EQ(files.con.in_use, 2);
    EXPECT_EQ(files.ftr.in_use, 0);
}

TEST_F(Storage, StaleOutputsAreDeletedInOrder) {
    // Files 2 and 17 leave a gap between them, which shows that numbers without a file are passed
    // over silently and the search still goes on.
    write_file(scratch(2), "old");
    write_file(scratch(17), "old");
    write_file(file("out"), "old listing");
    Outcome o = storage("ini+str+flo", "fat+out");
    ASSERT_FALSE(o.stopped) << o.printed;
    // The order is fixed: the listing first, then the scratch files by rising number.
    EXPECT_EQ(o.printed, "case.out DELETED !\n" + scratch(2) + " DELETED !\n" + scratch(17) + " DELETED !\n");
    EXPECT_FALSE(std::filesystem::exists(scratch(2)));
    EXPECT_EQ(run.files.PRINT_UNIT, OUTFILE_UNIT);
    // STORAGE deletes the old listing and opens a new one in the same call, so the stream must be
    // ready for print_line when it returns.
    ASSERT_TRUE(run.outfile.is_open());
    print_line(run, "listing");
    // Closing writes out what is still buffered; without it the file could look empty to the next
    // line. The text then holds the new line only, with nothing of "old listing".
    run.outfile.close();
    EXPECT_EQ(read_file(file("out")), "listing\n");
}

TEST_F(Storage, Stops) {
    struct Case {
        const char* what;
        std::string inpinfo, runmode;
        int lmto;
        // Runs after SetUp and just before the call, so it can remove files or set readers in the
        // fresh folder. A null entry means that the folder is used as it is.
        std::function<void()> prepare;
        std::string lines;
    };
    // Messages show the name padded to 130 characters, so the expected text needs the same
    // padding.
    auto full = [](const char* code) { return text130(std::string("case.") + code); };
    // The rows combine a run mode with one missing requirement. In the last one the project name
    // has 127 letters, and ".ini" brings it to 131, one more than the 130 allowed.
    const Case cases[] = {
        {"missing STRFILE", "ini+str+flo", "dos", 1, [this] { std::filesystem::remove(file("str")); },
         "Terminated in <STORAGE>::\nSTRFILE " + full("str") + "\nshould exist for this mode.\n"},
        {"missing HUBFILE", "ini+str+hub", "dos", 1, nullptr,
         "Hubbard corrections HUBFILE " + full("hub") + "\nshould exist for this mode.\n"},
        {"missing HOPFILE", "ini+hop", "dos", 1, nullptr,
         "Hoppings integrals HOPFILE " + full("hop") + "\nshould exist for this mode.\n"},
        {"output file alone", "ini", "out", 1, nullptr,
         "Terminated in <STORAGE>:\nRunMode is not recoginzed. If this is a \ncustom mode, output files must be specified.\n"},
        {"real space", "ini", "dos", 3, nullptr,
         "Terminated in <STORAGE>:\nFor real-space calculations of the hamiltonian,\n"},
        {"listed k-points missing", "ini", "fat", 1, [this] { readers.fat = [](KPointRequest& k) { k.mode = 3; }; },
         "Terminated in <STORAGE>:\nHigh Symmetry Directions Settings not found!\n"
         "while RUNMODE requires generation of k-points\nalong symmetry lines.\n"},
        {"lines missing", "ini", "frs", 1, [this] { readers.frs = [](KPointRequest& k) { k.mode = 2; }; },
         "High Symmetry Directions Settings not found!\n"},
        {"over-long project", "ini", "dos", 1, [this] { run.project = std::string(127, 'p'); },
         "Terminated in <STORAGE>:\nThe name of INIFILE would be longer than 130 characters:\n"},
    };
    for (const auto& c : cases) {
        // Each row gets its own SetUp and TearDown, so files removed for one case are there again
        // for the next.
        SetUp();
        if (c.prepare) c.prepare();
        Outcome o = storage(c.inpinfo, c.runmode, c.lmto);
        EXPECT_TRUE(o.stopped) << c.what;
        EXPECT_NE(o.printed.find(c.lines), std::string::npos) << c.what << "\n" << o.printed;
        // A case may stop after the listing was opened. It is closed before TearDown, so no open
        // stream is left in a folder that is being torn down.
        if (run.outfile.is_open()) run.outfile.close();
        TearDown();
    }
    // The request for lines passes when the structure has some.
    SetUp();
    // This is the counterpart of the "lines missing" row: the same task and mode 2, but with five
    // lines known, so the request is accepted.
    kpoints.nlines = 5;
    readers.frs = [](KPointRequest& k) { k.mode = 2; };
    EXPECT_FALSE(storage("ini", "frs").stopped);
}

}  // namespace
}  // namespace zivazo
