// READINI: the file frame, head, ctrl, exch, iter and main sections.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zivazo::test {
namespace {

// Every stop a user can provoke in these sections with a bad INIFILE.
const FatalCase kFatal[] = {
    {"classic first record", {{"INPUT=MODERN", "INPUT=CLASSIC"}}, "|<INIFILE> format not recognized!"},
    {"lift", {{"lift = scf", "lift = fly"}}, "Syntax error in control line LIFT"},
    {"lmto", {{"lift = scf", "lmto = bent"}}, "Syntax error in control line LMTO"},
    {"fulpot unknown, no method", {{"lift = scf", "fulpot = xyz"}}, "Syntax error in control line METHOD"},
    {"radpot", {{"lift = scf", "radpot = hot"}}, "Syntax error in control line RADPOT"},
    {"locpro", {{"lift = scf", "locpro = psi"}}, "Syntax error in control line LOCPRO"},
    {"lgroup", {{"lift = scf", "lgroup = none"}}, "Syntax error in control line LGROUP"},
    {"frcpul", {{"lift = scf", "frcpul = some"}}, "Syntax error in control line FRCPUL"},
    {"ovrmat", {{"lift = scf", "ovrmat = full"}}, "Syntax error in control line OVRMAT"},
    {"lda", {{"lda = vosko", "lda = pbe"}}, "Syntax error in control line LDA"},
    {"gga", {{"lda = vosko", "gga = 2000"}}, "Syntax error in control line GGA"},
    {"lsd", {{"lda = vosko", "lsd = maybe"}}, "Syntax error in control line LSD"},
    {"gga without lda", {{"lda = vosko", "lda = none; gga = 91"}}, "|<READINI>: Set correct LDA key in INIFILE"},
    {"item without =", {{"lift = scf", "lift scf"}}, "No sign =!"},
    {"unreadable integer", {{"niter1 = 20", "niter1 = many"}}, "Integer value"},
    // A criterion below zero is met by no change of the loop.
    {"epsrho negative", {{"niter1 = 20", "niter1 = 20\nepsrho = -1e-5"}},
     "Convergence criterion EPSRHO = -1e-05 read from INIFILE "},
    {"epstot negative", {{"niter1 = 20", "niter1 = 20\nepstot = -1"}}, "Convergence criterion EPSTOT = -1 read"},
    {"epsmag negative", {{"niter1 = 20", "niter1 = 20\nepsmag = -0.5"}}, "Convergence criterion EPSMAG = -0.5 read"},
    {"title too far right", {{"title = Iron", std::string(80, ' ') + "title = Iron"}}, "has a lenght="},
    {"unknown key in ctrl", {{"lift = scf", "lift = scf\ncolour = red"}}, "<SECTION=CTRL>"},
    {"unknown key in main", {{"natom = 1", "natom = 1\nnatoms = 2"}}, "<SECTION=MAIN>"},
    {"natom missing", {{"natom = 1\n", ""}}, "# of atoms NATOM cannot be found in"},
    {"natom asked for", {{"natom = 1", "natom = ?"}}, "# of atoms NATOM cannot be found in"},
    {"natom zero", {{"natom = 1", "natom = 0"}}, "must be at least 1"},
    {"natom past the memory", {{"natom = 1", "natom = 1000000000"}}, "natom = 1000000000 in INIFILE "},
    {"par0 hashed", {{"par0 = 5.42", "par0 = #"}}, "Lattice parameter PAR0 cannot be found in"},
    {"par0 zero", {{"par0 = 5.42", "par0 = 0"}}, "must be positive"},
    {"vv0 negative", {{"par0 = 5.42", "par0 = 5.42\nvv0 = -1"}}, "Volume compression VV0"},
    {"is missing", {{"is(:) = 1\n", ""}}, "Atom-to-sort pointer array IS(:) cannot be found"},
    {"is outside the sorts", {{"is(:) = 1", "is(:) = 2"}}, "lies outside 1 to NSORT = 1"},
    {"nspin 3", {{"nspin = 2", "nspin = 3"}}, "must be 1 or 2"},
    {"nkap 4 without energies", {{"nkap = 1", "nkap = 4"}}, "Default tail energies are avaiable only for"},
    // The energies against their count, and two tails of one energy (the
    // same orbitals twice: a singular overlap in every band pass).
    {"ek short of nkap", {{"nkap = 1", "nkap = 3\nek(:) = (-0.1,0.0) (-1.0,0.0)"}}, "but EK(:) gives 2 tail energies."},
    {"ek past nkap", {{"nkap = 1", "nkap = 2\nek(:) = (-0.1,0.0) (-1.0,0.0) (-2.5,0.0)"}},
     "but EK(:) gives 3 tail energies."},
    {"equal tail energies", {{"nkap = 1", "nkap = 3\nek(:) = (-0.1,0.0) (-2.5,0.0) (-2.5,0.0)"}},
     "Tail energies EK(2) and EK(3) read from INIFILE "},
    {"decimal comma", {{"znuc = 26", "znuc = 26\nsmts = 2,10"}}, "\"2,10\" has a decimal comma."},
    {"spin-orbit without spin", {{"nspin = 2", "nspin = 1\nnorbs = 2"}}, "Spin-orbit coupling can be switched on"},
};

// Each case edits a new copy of the iron text, so one bad item is tested against an otherwise good
// file. An expected text that begins with "|" must open the stop message, because stop_text()
// joins log and message with that sign. FatalCase holds its edits in an initializer_list, which
// does not own them, so the cases belong in a named array like this one.
TEST(ReadIniFrame, FatalInputsStopWithTheirMessage) { expect_fatal(kFatal); }

// Tail energies that continue on the next record count as the file's, and
// a comma between two values of a list is no decimal comma.
TEST(ReadIniFrame, TailEnergiesOnTwoRecordsAndCommaListsAreRead) {
    IniRun r;
    // The second energy stands on a record of its own that has no key, and must still count
    // towards nkap = 2. In "8,8,8" the commas separate three values, unlike the fatal "2,10" given
    // for the single value smts.
    r.write_ini(patched(iron_ini(), {{"nkap = 1", "nkap = 2\nek(:) = (-0.1,0.0)\n (-1.0,0.0)"},
                                     {"ndiv(:) = 8 8 8", "ndiv(:) = 8,8,8"}}));
    r.read_ok();
    EXPECT_EQ(r.ini.nkap[0], 2);
    // Indices start at 0 here, so this is the energy that the messages call EK(2).
    EXPECT_EQ(r.ini.ek(1, 0), std::complex<double>(-1.0, 0.0));
    EXPECT_EQ(r.ini.ndiv[2], 8);
}

TEST(ReadIniFrame, FileAndIdentifierProblemsStop) {
    {
        IniRun r;
        r.write_ini(iron_ini());
        // "str hop" has 7 characters, and the added blanks bring the string back to NAME_LENGTH,
        // the width the fixture uses. A good INIFILE is in place, so the missing "ini" is the only
        // reason to stop.
        r.run.INPINFO = std::string("str hop").append(NAME_LENGTH - 7, ' ');
        const std::string text = r.stop_text([&] { r.read(); });
        EXPECT_NE(text.find("INIFILE identificator << ini >>\nis not found in INPINFO string."), std::string::npos)
            << text;
    }
    {
        IniRun r;
        // Nothing has been written to the new folder, so the path that READINI builds from the
        // project name leads to no file.
        const std::string text = r.stop_text([&] { r.read(); });
        EXPECT_NE(text.find("Input data file INIFILE " + r.ini_path() + "\ncannot be found."), std::string::npos)
            << text;
    }
    {
        IniRun r;
        r.write_ini("");
        EXPECT_NE(r.stop_text([&] { r.read(); }).find("|<INIFILE> format not recognized!"), std::string::npos);
    }
    {
        // A name the engine would have to cut is refused, not cut.
        IniRun r;
        // The 140 letters exceed the limit of 129 even before the folder is counted. No file
        // exists under this name either, so the expected text also shows that the length is tested
        // before the file is looked for.
        r.run.project = (r.dir / std::string(140, 'x')).string();
        EXPECT_NE(r.stop_text([&] { r.read(); }).find("has a name longer than 129 characters"), std::string::npos);
    }
}

TEST(ReadIniFrame, SectionsLeftOutKeepTheirDefaults) {
    IniRun r;
    // Only the main and sort sections remain, with the few items they need. nsort is not given,
    // yet one sort section must lead to nsort = 1 below. nspin is left out too and becomes 1,
    // where the iron text sets 2.
    r.write_ini("<FILE=INIFILE, INPUT=MODERN>\n<section=main>\nnatom = 1\npar0 = 5.42\nis(:) = 1\n"
                "<section=sort>\nznuc = 26\n");
    r.read_ok();
    const IniSettings& s = r.ini;
    EXPECT_EQ(s.title, "Compound");
    EXPECT_EQ((std::array{s.lift, s.lmto, s.method, s.radpot, s.locpro, s.lgroup, s.frcpul, s.ovrmat}),
              (std::array{3, 1, 2, 1, 0, 1, 0, 0}));
    EXPECT_EQ((std::array{s.lda, s.gga, s.lsd, s.xclevel}), (std::array{4, 0, 1, 1}));
    EXPECT_FALSE(s.trace);
    EXPECT_EQ(s.niter1, 15);
    EXPECT_DOUBLE_EQ(s.adrest, 0.001);
    EXPECT_EQ(s.nsort, 1);
    EXPECT_EQ(s.nspin, 1);
    EXPECT_DOUBLE_EQ(s.rcls, 0.1);
    // method PLW: two tail energies by default.
    ASSERT_EQ(s.nkap.at(0), 2);
    EXPECT_EQ(s.ek(0, 0), cplx(-0.1, 0.0));
    EXPECT_EQ(s.ek(1, 0), cplx(-1.0, 0.0));
}

TEST(ReadIniFrame, WordsAndDerivedValues) {
    // value reduces whatever a case is about to one double, so that integers, switches and real
    // numbers share a single comparison with a tolerance of 1e-12. A case that checks several
    // settings adds them with different weights.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<std::string, std::string>> edits;
        std::function<double(const IniSettings&)> value;
        double expected;
    };
    // For gga = 96 the sum is 2 * 10 + 3 = 23, that is gga 2 and xclevel 3. With admix1 = 0.2,
    // adrest is 0.2 / 100 = 0.002, admix_low is half of it and admix_high twice, so the sum is
    // 0.002 + 10 * 0.1 + 100 * 0.4. The title loses its blank and its comment and becomes
    // "bcciron". For vv0 = 0.9, a ratio of volumes, par is 10 times the cube root, about 9.655.
    const Case cases[] = {
        {"fulpot ASA", {{"lift = scf", "FulPot = ASA"}}, [](auto& s) { return s.method; }, 1},
        {"method overrides an unknown fulpot", {{"lift = scf", "fulpot = xyz; method = ftb"}},
         [](auto& s) { return s.method; }, 4},
        {"relaxp is tested after relax", {{"lift = scf", "radpot = RelaxP"}}, [](auto& s) { return s.radpot; }, 1},
        {"relax", {{"lift = scf", "radpot = relax"}}, [](auto& s) { return s.radpot; }, 2},
        {"lda hashed", {{"lda = vosko", "lda = #"}}, [](auto& s) { return s.lda; }, 4},
        {"Perdew-Zunger by leading characters", {{"lda = vosko", "lda = Perdew-Zunger"}},
         [](auto& s) { return s.lda; }, 5},
        {"gga 96", {{"lda = vosko", "gga = 96"}}, [](auto& s) { return s.gga * 10 + s.xclevel; }, 23},
        {"title of two words", {{"title = Iron", "title = bcc iron ! comment"}},
         [](auto& s) { return s.title == "bcciron" ? 1 : 0; }, 1},
        {"adrest follows admix1", {{"niter1 = 20", "admix1 = 0.2"}},
         [](auto& s) { return s.adrest + 10 * s.admix_low + 100 * s.admix_high; }, 0.002 + 1.0 + 40.0},
        {"par from vv0", {{"par0 = 5.42", "par0 = 10.0; vv0 = 0.9"}}, [](auto& s) { return s.par; },
         10.0 * std::cbrt(0.9)},
        {"rcls of the screened representation", {{"lift = scf", "lmto = screened"}},
         [](auto& s) { return s.rcls; }, 0.0},
        {"trace switch with capitals and blanks", {{"TRACE=FALSE", "Trace = TRUE"}},
         [](auto& s) { return s.trace ? 1 : 0; }, 1},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(), c.edits));
        r.read_ok();
        EXPECT_NEAR(c.value(r.ini), c.expected, 1e-12) << c.what;
    }
}

TEST(ReadIniFrame, AtomToSortListContinuesOnTheNextRecord) {
    IniRun r;
    // Four atoms need four entries in is(:), two of them on a second record without a key. Raising
    // nsort to 2 calls for a second sort section, which the last edit inserts ahead of ffts; it
    // gives znuc alone and leaves the rest to defaults.
    r.write_ini(patched(iron_ini(), {{"natom = 1", "natom = 4"},
                                     {"nsort = 1", "nsort = 2"},
                                     {"is(:) = 1", "is(:) = 1 2\n 2 1"},
                                     {"<section=ffts>", "<section=sort>\nznuc = 26\n<section=ffts>"}}));
    r.read_ok();
    EXPECT_EQ(r.ini.is, (std::vector<int>{1, 2, 2, 1}));
    // The list 1 2 2 1 puts atoms 1 and 4 in the first sort and atoms 2 and 3 in the second, so
    // either count is 2.
    EXPECT_EQ(r.ini.sorts[0].atoms, 2);
    EXPECT_EQ(r.ini.sorts[1].atoms, 2);
}

TEST(ReadIniFrame, RewriteLabelsItemsAndKeepsHashedOnes) {
    IniRun r;
    // Covers the two placeholders: "?" asks for the default to be written into the file, while "#"
    // uses the default but stays in the text. The iron text does not turn overwriting off, so
    // read_ok() changes the file on disk and read_ini() must come after it.
    r.write_ini(patched(iron_ini(), {{"niter1 = 20", "niter1 = ?\nadmix1 = #"}, {"znuc = 26", "znuc = 26\naxmag = ?"}}));
    r.read_ok();
    const std::string text = r.read_ini();
    // An axis asked for shows its default, which reads back as the same axis.
    EXPECT_NE(text.find("axmag =0,0,1 "), std::string::npos) << text;
    EXPECT_NE(text.find("<section=head>            ! PROJECT HEAD:"), std::string::npos) << text;
    // The 15 is the same default that a file without an iter section gets. The blank after it is
    // part of the search, so a longer number such as 150 would not match.
    EXPECT_NE(text.find("niter1 =15 "), std::string::npos) << text;  // "?" shows the default
    EXPECT_NE(text.find("! # of iterations in SCF loop"), std::string::npos);
    EXPECT_NE(text.find("admix1 = #"), std::string::npos) << text;  // "#" stays as written
    EXPECT_EQ(text.find("epstot"), std::string::npos);              // absent keys are not added
    // Reading the rewritten file again changes nothing.
    r.read_ok();
    // Labels and defaults written by the first pass must be read as comments and values by the
    // second, or each reading would make the file grow or change.
    EXPECT_EQ(r.read_ini(), text);
}

TEST(ReadIniFrame, OverwriteFalseLeavesTheFileAlone) {
    IniRun r;
    // The switch belongs to the first record, so it takes the place of TRACE there. Without it
    // READINI would add its labels, and the comparison below would fail.
    const std::string original = patched(iron_ini(), {{"TRACE=FALSE", "overwrite = false"}});
    r.write_ini(original);
    r.read_ok();
    EXPECT_EQ(r.read_ini(), original);
    // Shows that the file was read in full and not just skipped: znuc comes from the sort section,
    // far below the first record.
    EXPECT_EQ(r.ini.sorts.at(0).znuc, 26.0);
}

}  // namespace
}  // namespace zivazo::test
