// Sort sections, default LMTO data files and the atomic configuration.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zivazo::test {
namespace {

// Checks how the sort sections, the element data files and the atomic level lists turn into the
// settings of each sort. Apart from the file-name test, the tests edit the iron INIFILE as text,
// read it and look at r.ini, the log or the text of the stop. The nuclear charge picks the data
// file, which fills in what the INIFILE leaves out. Run mode and private data files must be in
// place before the read. This table holds inputs that must stop, each with a label, its edits and
// a piece of the message.
const FatalCase kFatal[] = {
    {"znuc missing", {{"znuc = 26\n", "zval = 8\n"}}, "INIFILE. Specify correct ZNUC for ISORT=1"},
    {"fewer sort sections than sorts",
     {{"natom = 1", "natom = 3"}, {"nsort = 1", "nsort = 3"}, {"is(:) = 1", "is(:) = 1 2 3"},
      {"<section=ffts>", "<section=sort>\nznuc = 26\n<section=ffts>"}},
     "INIFILE. Specify correct ZNUC for ISORT=3"},
    {"znuc beyond the element table", {{"znuc = 26", "znuc = 150"}}, "has no element"},
    {"lmaxb below -1", {{"znuc = 26", "znuc = 26\nlmaxb = -2"}}, "LMAXB of sort Fe"},
    {"lrtv", {{"znuc = 26", "znuc = 26\nlrtv = full"}}, "Syntax error in control line LRTV \n"},
    {"lsco", {{"znuc = 26", "znuc = 26\nlsco = lots"}}, "Syntax error in control line LSCO \n"},
    {"icor", {{"znuc = 26", "znuc = 26\nicor = warm"}}, "Syntax error in control line ICOR \n"},
    {"ispl", {{"znuc = 26", "znuc = 26\nispl = once"}}, "Syntax error in control line ISPL \n"},
    {"zero magnetisation axis", {{"znuc = 26", "znuc = 26\naxmag = 0,0,0"}}, "not recognized or set to 0."},
    {"tilted axis without spin-orbit", {{"znuc = 26", "znuc = 26\naxmag = 1,1,0"}},
     "can only be 0,0,1 if NORBS=1. "},
    {"tilted field axis without spin-orbit", {{"znuc = 26", "znuc = 26\naxext = 1,0,0"}},
     "can only be 0,0,1 if NORBS=1. "},
    {"unknown key in a sort", {{"znuc = 26", "znuc = 26\nzmag = 2"}}, "<SECTION=SORT>"},
    {"unknown key in the valence subsection", {{"bas(:) = 1 1 1", "bas(:) = 1 1 1\nfoo = 1"}}, "<SECTION=LMTO>"},
    {"zval in conflict", {{"znuc = 26", "znuc = 26\nzval = 9"}},
     "# of valence electrons ZVAL calculated\nfor ISORT=Fe         is equal to      8.00000\n"
     "does not coincide with ZVAL =      9.00000"},
    {"zcor in conflict", {{"znuc = 26", "znuc = 26\nzcor = 17"}}, "# of core electrons ZCOR calculated"},
    {"zsem in conflict", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-4.0,0.0)\n<subsection=lmto>"},
                          {"znuc = 26", "znuc = 26\nzsem = 4"}},
     "# of semicore electrons ZSEM calculated"},
    {"nsem asked for", {{"<subsection=lmto>", "<subsection=semi>\nnsem = ?\n<subsection=lmto>"}},
     "Terminated in <READINI>:Fe        \nYou cannot <ask for> a # of semicore states."},
    {"fewer lsem than nsem",
     {{"<subsection=lmto>", "<subsection=semi>\nnsem = 2\nlsem = 3p\nesem = (-4.0,0.0)\n<subsection=lmto>"}},
     "Necessary information about semicore state"},
    {"lsem without an orbital letter", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3\nesem = (-4.0,0.0)\n<subsection=lmto>"}},
     "is not a shell label"},
    {"nsem beyond the table", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 40\n<subsection=lmto>"}},
     "lies outside 0 to 36"},
    {"semicore state without any energy", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\n<subsection=lmto>"}},
     "Energy ESEM of semicore state 1 cannot be found"},
    {"unknown key in the semicore subsection", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 0\nxsem = 1\n<subsection=lmto>"}},
     "<SECTION=SEMI>"},
    {"orbital both in the basis and semicore",
     {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-4.0,0.0)\n<subsection=lmto>\nmqn(:) = 4 3 3"}},
     "<READINI>: Error in LMTO basis set ------------>\n3p-state appears in BOTH valence and semicore panel;"},
};

// The conflict entries rest on counts the reader works out itself: iron has 8 valence electrons,
// so zval = 9 stops, and a full 3p shell holds 6, so zsem = 4 stops. With three sorts announced
// and two sections written, the message must name sort 3, the first one without a charge.
TEST(ReadIniSort, FatalInputsStopWithTheirMessage) { expect_fatal(kFatal); }

TEST(ReadIniSort, DefaultsComeFromTheElementsDataFile) {
    IniRun r;
    r.write_ini(iron_ini());
    r.read_ok();
    const SortSettings& fe = r.ini.sorts.at(0);
    // Names are padded with blanks to ten characters. The tag is also ten long: "for " and the
    // first six characters of the name, so a change of either width shows up here.
    EXPECT_EQ(fe.name, "Fe        ");
    EXPECT_EQ(fe.tag, "for Fe    ");
    EXPECT_DOUBLE_EQ(fe.amas, 55.845);
    EXPECT_EQ(fe.lmaxb, 2);
    EXPECT_EQ(fe.lmaxv, 6);
    EXPECT_EQ(fe.lmaxt, 6);
    EXPECT_EQ(fe.lrtv, 1);
    EXPECT_EQ(fe.icor, 1);
    // Without spin-orbit coupling the automatic choice is 0; the items test below gets 1 from the
    // same default once norbs = 2.
    EXPECT_DOUBLE_EQ(fe.lsco, 0.0);
    EXPECT_DOUBLE_EQ(fe.split, -0.4);  // spin-polarised with lsd auto
    EXPECT_EQ(fe.axmag, (std::array{0.0, 0.0, 1.0}));
    EXPECT_DOUBLE_EQ(fe.rloc, 0.1);
    // The three counts must add up to the nuclear charge: 8 + 18 + 0 = 26.
    EXPECT_DOUBLE_EQ(fe.zval, 8.0);
    EXPECT_DOUBLE_EQ(fe.zcor, 18.0);
    EXPECT_DOUBLE_EQ(fe.zsem, 0.0);
}

TEST(ReadIniSort, ItemsOfTheSortSection) {
    struct Case {
        const char* what;
        // An initializer_list does not own its elements. Here the braces of cases[] initialise the
        // member directly, which keeps the arrays behind it alive as long as cases. Giving Case a
        // constructor would end that, and the edits would dangle.
        std::initializer_list<std::pair<std::string, std::string>> edits;
        // The predicate gives one verdict for the whole case, so a failure shows only the label
        // and the log, not which comparison missed.
        std::function<bool(const IniSettings&)> holds;
    };
    // The axis 1,1,0 has length sqrt(2), so each of its two components becomes 1 / sqrt(2) after
    // normalising.
    const double r2 = 1.0 / std::sqrt(2.0);
    // The charge entries show that the nearest element picks the data file while the fraction
    // stays in the valence: 25.6 takes iron, keeps its 18 core electrons and has 25.6 - 18 = 7.6
    // valence electrons. Hydrogen has no core level at all, so its core comes out frozen although
    // icor is not given.
    const Case cases[] = {
        {"tilted axis with spin-orbit",
         {{"nspin = 2", "nspin = 2; norbs = 2"}, {"znuc = 26", "znuc = 26\naxmag = 1,1,0"}},
         [&](auto& s) {
             const auto& a = s.sorts[0].axmag;
             // The first two components go through a square root and need a tolerance; the third
             // is zero before and after normalising and can be compared exactly.
             return std::fabs(a[0] - r2) < 1e-14 && std::fabs(a[1] - r2) < 1e-14 && a[2] == 0.0;
         }},
        {"axis normalised", {{"znuc = 26", "znuc = 26\naxmag = 0,0,5"}},
         [](auto& s) { return s.sorts[0].axmag == std::array{0.0, 0.0, 1.0}; }},
        {"axis as expressions", {{"nspin = 2", "nspin = 2; norbs = 2"}, {"znuc = 26", "znuc = 26\naxext = 2*0, 3-3, -1"}},
         [](auto& s) { return s.sorts[0].axext == std::array{0.0, 0.0, -1.0}; }},
        {"lsco as a number", {{"znuc = 26", "znuc = 26\nlsco = 0.5"}}, [](auto& s) { return s.sorts[0].lsco == 0.5; }},
        {"lsco auto with spin-orbit", {{"nspin = 2", "nspin = 2; norbs = 2"}},
         [](auto& s) { return s.sorts[0].lsco == 1.0; }},
        {"lsco none", {{"nspin = 2", "nspin = 2; norbs = 2"}, {"znuc = 26", "znuc = 26\nlsco = none"}},
         [](auto& s) { return s.sorts[0].lsco == 0.0; }},
        {"frozen core and kickup", {{"znuc = 26", "znuc = 26\nicor = Frozen; ispl = kickup"}},
         [](auto& s) { return s.sorts[0].icor == 0 && s.sorts[0].ispl == 2; }},
        {"name without blanks", {{"znuc = 26", "znuc = 26\nname = Fe 1"}},
         [](auto& s) { return s.sorts[0].name == "Fe1       " && s.sorts[0].tag == "for Fe1   "; }},
        {"radii refer to the uncompressed lattice",
         {{"par0 = 5.42", "par0 = 5.42; vv0 = 0.729"}, {"znuc = 26", "znuc = 26\nsmts = 2.0; sasa = 2.5"}},
         [](auto& s) {
             // A volume ratio of 0.729 scales lengths by its cube root, 0.9, so the radii 2.0 and
             // 2.5 become 1.8 and 2.25. The tail energy goes with the inverse square, -0.1 / 0.81,
             // and its dimensionless form, energy times length squared, keeps the value for the
             // uncompressed lattice.
             return std::fabs(s.sorts[0].smts - 1.8) < 1e-12 && std::fabs(s.sorts[0].sasa - 2.25) < 1e-12 &&
                    std::abs(s.ek(0, 0) - cplx(-0.1 / 0.81, 0.0)) < 1e-12 &&
                    std::abs(s.ek_dimless(0, 0) - cplx(-0.1 * 5.42 * 5.42, 0.0)) < 1e-12;
         }},
        {"20.99999 takes scandium and is relativistic", {{"znuc = 26", "znuc = 20.99999"}},
         [](auto& s) {
             // 20.99999 is close enough to 21 to count as 21 for the relativistic switch, while
             // 20.9 in the next case is not. The missing 1e-5 is taken from scandium's 3 valence
             // electrons.
             return s.sorts[0].lrtv == 1 && s.sorts[0].name.starts_with("Sc") &&
                    std::fabs(s.sorts[0].zval - (3.0 - 1e-5)) < 1e-9;
         }},
        {"20.9 takes scandium and is not", {{"znuc = 26", "znuc = 20.9"}},
         [](auto& s) { return s.sorts[0].lrtv == 0 && s.sorts[0].name.starts_with("Sc"); }},
        {"25.6 takes iron: the fraction joins the valence", {{"znuc = 26", "znuc = 25.6"}},
         [](auto& s) { return std::fabs(s.sorts[0].zval - 7.6) < 1e-12 && s.sorts[0].zcor == 18.0; }},
        {"hydrogen has a frozen core", {{"znuc = 26", "znuc = 1"}},
         [](auto& s) { return s.sorts[0].zcor == 0.0 && s.sorts[0].icor == 0 && s.sorts[0].zval == 1.0; }},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(), c.edits));
        r.read_ok();
        EXPECT_TRUE(c.holds(r.ini)) << c.what << "\n" << r.log.str();
    }
}

TEST(ReadIniSort, PhononModeRaisesTheBasisCutOffUnlessGiven) {
    // A cut-off written in the INIFILE wins over the mode: 2 stays 2, although the phonon mode
    // would take 3 by itself.
    for (const auto& [edit, expected] : {std::pair{"znuc = 26", 3}, std::pair{"znuc = 26\nlmaxb = 2", 2}}) {
        IniRun r;
        // The mode must be set before the read, because the cut-off is raised while the sort is
        // being read.
        r.run.MODE_CODE = MODE_PHONONS;
        // The data file's basis serves l = 0..2; l = 3 is left out.
        r.write_ini(patched(iron_ini(), {{"znuc = 26", edit}, {"<subsection=lmto>\nbas(:) = 1 1 1\n", ""}}));
        // In the raised case the read gets through only because the typed bas list was taken out;
        // its three values would fall short of the four that l = 0..3 needs.
        r.read_ok();
        EXPECT_EQ(r.ini.sorts[0].lmaxb, expected) << edit;
    }
}

// The raised cut-off meets an INIFILE written for the other modes, whose
// valence lists stop at the data file's l = 2: the phonon and
// superconductivity modes stop, naming the sort, the file, the short keys
// and what to add (with the data file's l = 3 values: iron's 4f outside the
// basis), and leave the INIFILE as it was.  Lists that give l = 3 are read
// as typed; a cut-off the INIFILE sets, or a list shorter still, gets the
// plain short-list stop; the band mode reads the lists at its own cut-off.
TEST(ReadIniSort, RaisedCutOffAsksForTheRaisedLOfEveryShortList) {
    // A case either stops or is read. A filled refused list means a stop that must contain all the
    // texts in it, in no set order; an empty one means the tables are checked instead.
    struct Case {
        const char* what;
        int mode;
        std::string sort_key;  // added after znuc
        std::string lists;     // the valence subsection
        std::vector<std::string> refused;  // texts of the stop; empty: read
    };
    // Three values per list, for l = 0, 1 and 2: enough at the data file's cut-off and one short
    // at the raised one.
    const std::string spd = "mqn(:) = 4 4 3\nbas(:) = 1 1 1\nenu(:) = -0.1 -0.2 -0.3\n";
    // The fourth values differ from the data file's on purpose of the check: 5f in the basis at
    // -0.7, against 4f outside it at -0.40224. Were the typed values passed over, the table would
    // show it.
    const std::string spdf = "mqn(:) = 4 4 3 5\nbas(:) = 1 1 1 1\nenu(:) = -0.1 -0.2 -0.3 -0.7\n";
    // The message is compared in pieces, so line breaks and text between the pieces may change
    // without touching the test.
    const std::vector<std::string> raised = {
        "The phonon and superconductivity modes raise LMAXB of sort Fe to 3, one above the default LMTO data file's,",
        "case.ini lists mqn(:), bas(:), enu(:) of its <subsection=lmto> for l = 0..2 only.",
        "Add lmaxb = 3 to the sort's <section=sort> and an l = 3 value to each of those lists for every tail energy",
        "(lmt.fe gives mqn(:) 4, bas(:) 0, enu(:) -0.40224), then make the ground state again with that",
        "INIFILE: the response needs the ground-state density on the same basis."};
    // Only lists that are typed and short are named: with four mqn values and three bas values the
    // stop speaks of bas alone. A two-value list is measured against the data file's own three
    // values, not the raised four, and a typed lmaxb = 3 is measured against four.
    const Case cases[] = {
        {"phonons", MODE_PHONONS, "", spd, raised},
        {"supra", MODE_SUPRA, "", spd, raised},
        {"phonons, one list short", MODE_PHONONS, "", "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1\n",
         {"case.ini lists bas(:) of its <subsection=lmto> for l = 0..2 only.", "(lmt.fe gives bas(:) 0)"}},
        {"phonons, l = 3 given", MODE_PHONONS, "", spdf, {}},
        {"band mode", MODE_ZIVAZO, "", spd, {}},
        {"phonons, lmaxb set", MODE_PHONONS, "lmaxb = 3\n", spd, {"3 of the 4 values it needs were found."}},
        {"phonons, list shorter still", MODE_PHONONS, "", "bas(:) = 1 1\n", {"2 of the 3 values it needs were found."}},
    };
    for (const Case& c : cases) {
        IniRun r;
        r.run.MODE_CODE = c.mode;
        // The sort key goes straight after znuc and the lists take the place of the bas line, so
        // both land in the section they belong to.
        r.write_ini(patched(iron_ini(), {{"znuc = 26\n", "znuc = 26\n" + c.sort_key}, {"bas(:) = 1 1 1\n", c.lists}}));
        // Kept so that a refused read can be shown to leave the file exactly as it was.
        const std::string before = r.read_ini();
        if (!c.refused.empty()) {
            const std::string text = r.stop_text([&] { r.read(); });
            for (const std::string& t : c.refused) EXPECT_NE(text.find(t), std::string::npos) << c.what << ": " << t << "\n" << text;
            EXPECT_EQ(r.read_ini(), before) << c.what;
            // After a stop the tables are not complete, so the checks below are for the cases that
            // were read.
            continue;
        }
        r.read_ok();
        const ValenceTables& v = r.ini.valence;
        // The accepted cases are the band mode, which stays at the data file's cut-off of 2, and a
        // phonon run with l = 3 typed.
        const int lmaxb = c.mode == MODE_ZIVAZO ? 2 : 3;
        EXPECT_EQ(r.ini.sorts[0].lmaxb, lmaxb) << c.what;
        // As typed, stored as node counts n - l - 1.
        EXPECT_EQ((std::array{v.mqn(0, 0, 0, 0), v.mqn(1, 0, 0, 0), v.mqn(2, 0, 0, 0)}), (std::array{3, 2, 0})) << c.what;
        // The l = 2 energy is common to both accepted texts, so this holds at either cut-off.
        EXPECT_DOUBLE_EQ(v.enu(2, 0, 0, 0, 0), -0.3) << c.what;
        if (lmaxb == 3) {
            // 5 - 3 - 1 = 1 node; the data file's 4f would give 0.
            EXPECT_EQ(v.mqn(3, 0, 0, 0), 1) << c.what;  // 5f
            EXPECT_EQ(v.bas(3, 0, 0, 0), 1) << c.what;
            EXPECT_DOUBLE_EQ(v.enu(3, 0, 0, 0, 0), -0.7) << c.what;
        }
    }
}

TEST(DefaultLmtoFile, NameFollowsTheNearestElement) {
    EngineFileTable files;
    SET_DEFAULTS(files);
    // Set after SET_DEFAULTS, so that the prefix given here stands whatever the defaults hold.
    files.LMT_PREFIX = "/data/lmt.";
    // The charge is rounded to the nearest whole number and halves go up: 2.5 takes lithium, not
    // helium. Anything that rounds to 0, such as -0.4, takes the file ending in e.
    const std::pair<double, const char*> cases[] = {
        {26.0, "/data/lmt.fe"}, {25.6, "/data/lmt.fe"}, {0.0, "/data/lmt.e"}, {1.0, "/data/lmt.h"},
        {-0.4, "/data/lmt.e"},  {2.5, "/data/lmt.li"},  {103.2, "/data/lmt.lw"}};
    for (const auto& [z, name] : cases) EXPECT_EQ(default_lmto_file(files, z), name) << z;
}

// One data file exercising the level records and the block's end.
TEST(ReadIniConf, LevelRecordsAndTheEndOfTheBlock) {
    IniRun r;
    // Comes before write_lmt, so that the nitrogen file made here is the one the read finds.
    r.use_own_atomic_dir();
    // The records mix blanks, slashes and commas between the numbers, and the text in front of
    // them is junk in one and blank in the next. The 3s record after the blank one has 9
    // electrons, which would spoil the counts if it were read.
    const std::string levels = "1s   junk 1 0 -1 0 2.0 -20.0\n"
                               "         2/0/-1/0/2.0/-2.0\n"
                               "2p        2 , 1, -2, 0, 3.0, -1.0\n"
                               "\n"
                               "3s        3 0 -1 0 9.0 -0.5\n";
    r.write_lmt("n", lmt_text("N", 2, "nsem = 0\n", "2 2 3 4 5", levels) + "<SUBSECTION=end>\n");
    r.write_ini(patched(iron_ini(), {{"znuc = 26", "znuc = 7"}, {"bas(:) = 1 1 1", "bas(:) = 1 1 0"}}));
    r.read_ok();
    const auto& conf = r.ini.sorts[0].conf;
    ASSERT_EQ(conf.size(), 3u);  // the blank record ends the list
    // This record has no label, so n, l and k can only have come from its numbers.
    EXPECT_EQ((std::array{conf[1].n, conf[1].l, conf[1].k}), (std::array{2, 0, -1}));
    // Occupation and energy are the last two numbers of a record, here 3.0 and -1.0 for 2p.
    EXPECT_DOUBLE_EQ(conf[2].occupation, 3.0);
    EXPECT_DOUBLE_EQ(conf[2].energy, -1.0);
    EXPECT_EQ((std::array{conf[0].cls, conf[1].cls, conf[2].cls}), (std::array<int, 3>{DEEP_CORE, VALENCE_LEVEL, VALENCE_LEVEL}));
    // 2s and 2p hold 2 + 3 = 5 electrons, which with the 2 of the deep 1s make up the charge 7.
    EXPECT_DOUBLE_EQ(r.ini.sorts[0].zval, 5.0);
}

TEST(ReadIniConf, BadDataFilesStop) {
    struct Case {
        const char* what;
        std::string data;  // empty: no file at all
        const char* expected;
    };
    std::string many;
    // One record more than the limit of 36; the occupations are zero, so the number of levels is
    // the only thing that grows.
    for (int i = 0; i < 37; ++i) many += "1s        1 0 -1 0 0.0 -1.0\n";
    // In the occupation case 1s is written with 1 electron while the reader works out a core
    // charge of 2, and the message must show both numbers.
    const Case cases[] = {
        {"missing file", "", "Default LMTO data file "},
        {"more than 36 levels", lmt_text("B", 2, "nsem = 0\n", "2 2 3 4 5", many), "more than 36 atomic levels"},
        {"occupations that miss the deep core",
         lmt_text("B", 2, "nsem = 0\n", "2 2 3 4 5",
                  "1s        1 0 -1 0 1.0 -20.0\n2s        2 0 -1 0 2.0 -1.0\n2p        2 1 -2 0 1.0 -0.5\n"),
         "Error during control estimate of core charge\nfor ISORT =B         \nValue ZCOR =     2.00000\n"
         "Control value CHARGE =     1.00000"},
        {"no lmaxb", "<section=sort>\nname = B\namas = 10.8\n", "holds no value of the key LMAXB."},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.use_own_atomic_dir();
        // With an empty text nothing is written, and the private directory then has no file for
        // boron, which is the missing-file case.
        if (!c.data.empty()) r.write_lmt("b", c.data);
        // Charge 5 leads to the file ending in b, so the suffix used in write_lmt has to match it.
        r.write_ini(patched(iron_ini(), {{"znuc = 26", "znuc = 5"}}));
        const std::string text = r.stop_text([&] { r.read(); });
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ":\n" << text;
    }
}

// A tail whose linearisation lands at or below a deep-core level of its l is
// warned, naming the sort, the tail energy, l and the level; the read goes
// on either way.  Which energy counts depends on mnu(:): with a fixed energy
// it is enu(:) as read (the data file's s value -0.5 Ry against a 1s level
// at -0.45), while the other choices search the energy of mqn(:) nodes from
// that start, so a 2s tail (one node) lies above the 1s level whatever its
// start, and only a tail sought with the 1s level's node count (s out of the
// basis, so that 1s stays deep core) lands on it.
TEST(ReadIniConf, LinearisationAtACoreLevelIsWarned) {
    // With mnu 0 the energy itself is tested, so the message quotes enu(:) and the value -0.5 Ry.
    const std::string fixed = "Warning from <READINI>:\nSort B, tail energy 1: the linearisation energy of l = 0, "
                              "enu(:)   -0.50000 Ry (mnu(:) 0, fix.E),\nlies at or below the core level 1s (E =";
    // With a searched energy no value is known yet, so the message quotes the node count instead:
    // mqn 1 at l = 0 means 1 - 0 - 1 = 0 nodes, the same as 1s.
    const std::string searched = "Warning from <READINI>:\nSort B, tail energy 1: the linearisation energy of l = 0 "
                                 "(mnu(:) 3, center) is sought with 0 radial nodes (mqn(:) 1),\n"
                                 "which puts it at or below the core level 1s (E =   -0.45000 Ry) of that l";
    struct Case {
        const char* what;
        // Kept as text because it is pasted into the 1s record of the data file.
        const char* core_energy;
        const char* lists;     // the INIFILE's valence lists
        std::string expected;  // empty: no warning
    };
    // The limit belongs to the warning: a start of -0.5 warns against levels at -0.45 and at
    // -0.50, but not against one at -0.60, which lies below it. The last case takes s out of the
    // basis, since a 1s orbital in the basis would no longer be deep core.
    const Case cases[] = {
        {"fixed energy below the level", "-0.45", "bas(:) = 1 1 1\nmnu(:) = 0 1 1\n", fixed},
        {"fixed energy at the level", "-0.50", "bas(:) = 1 1 1\nmnu(:) = 0 1 1\n", fixed},
        {"fixed energy above the level", "-0.60", "bas(:) = 1 1 1\nmnu(:) = 0 1 1\n", ""},
        {"fixed logarithmic derivative", "-0.45", "bas(:) = 1 1 1\n", ""},
        {"bound energy", "-0.45", "bas(:) = 1 1 1\nmnu(:) = 2 1 1\n", ""},
        {"band centre", "-0.45", "bas(:) = 1 1 1\nmnu(:) = 3 1 1\n", ""},
        {"band centre with the core's nodes", "-0.45", "mqn(:) = 1 2 3\nbas(:) = 0 1 1\nmnu(:) = 3 1 1\n", searched},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.use_own_atomic_dir();
        // The occupations 2 + 2 + 1 add up to boron's charge of 5. Only the 1s energy changes from
        // case to case, so it alone moves the level past the start energy.
        const std::string levels = std::string("1s        1 0 -1 0 2.0 ") + c.core_energy +
                                   "\n2s        2 0 -1 0 2.0 -0.3\n2p        2 1 -2 0 1.0 -0.2\n";
        r.write_lmt("b", lmt_text("B", 2, "nsem = 0\n", "2 2 3 4 5", levels));
        r.write_ini(patched(iron_ini(), {{"znuc = 26", "znuc = 5"}, {"bas(:) = 1 1 1\n", c.lists}}));
        r.read_ok();
        const std::string log = r.log.str();
        std::size_t count = 0;
        // Both forms of the warning contain this phrase exactly once, so counting it counts the
        // warnings, whichever form they take.
        for (auto at = log.find("the linearisation energy of l ="); at != std::string::npos;
             at = log.find("the linearisation energy of l =", at + 1))
            ++count;
        // The count must be exactly one even though the INIFILE asks for two spins, so a warning
        // repeated for each spin would fail here.
        EXPECT_EQ(count, c.expected.empty() ? 0u : 1u) << c.what << "\n" << log;
        if (!c.expected.empty()) {
            EXPECT_NE(log.find(c.expected), std::string::npos) << c.what << "\n" << log;
        }
    }
}

TEST(ReadIniConf, LevelOrderWarningGoesOn) {
    IniRun r;
    r.use_own_atomic_dir();
    // A semicore 2s below a deep-core 1s: one pair out of order.
    const std::string levels = "1s        1 0 -1 0 2.0 -1.0\n2s        2 0 -1 0 2.0 -2.0\n2p        2 1 -2 0 1.0 -0.5\n";
    // nsem and lsem turn 2s into a semicore state, and 1s stays as the only deep-core level; that
    // leaves a single pair of levels that can be out of order.
    r.write_lmt("b", lmt_text("B", 2, "nsem = 1\nlsem = 2s\nesem = (-2.0,0.0)\n", "3 2 3 4 5", levels));
    r.write_ini(patched(iron_ini(), {{"znuc = 26", "znuc = 5"}}));
    r.read_ok();
    const std::string log = r.log.str();
    // The text is matched with its padding, so the widths of the name, the energy and the class
    // word are fixed by it.
    EXPECT_NE(log.find("Warning from <READINI>:B         \n 2s-atomic level, E=    -2.00000is treated as   semicore\n"
                       "while --->\n 1s-atomic level, E=    -1.00000is treated as   deepcore\n"),
              std::string::npos)
        << log;
    // Searches on from just behind the first warning. It says nothing about whether there is a
    // first one; the check above does that.
    EXPECT_EQ(log.find("Warning", log.find("Warning") + 1), std::string::npos);  // exactly one pair
    // The warning changes nothing in the result: 2s still counts as semicore with its 2 electrons.
    EXPECT_DOUBLE_EQ(r.ini.sorts[0].zsem, 2.0);
}

}  // namespace
}  // namespace zivazo::test
