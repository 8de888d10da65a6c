// INIFILE and STRFILE beyond the bundled examples: the checks of the
// writers, the number forms, and what the readers refuse.

#include "setup_fixture.h"

#include "setup/text_tools.h"

#include <gtest/gtest.h>

#include <functional>

namespace nalbora::setup::test {
namespace {

namespace af = atom_field;

SetupModel iron(std::vector<std::array<std::string, 6>> atoms = {{"Fe", "26", "0,0,0", "1", "2.6", ""}}) {
    SetupModel s;
    s.name = "fe";
    s.atoms_bar.lattice_a = "5.42";
    s.structure.translations = {Text3{"-0.5", "0.5", "0.5"}, Text3{"0.5", "-0.5", "0.5"}, Text3{"0.5", "0.5", "-0.5"}};
    fill_atoms(s, atoms);
    return s;
}

std::string written_ini(const SetupModel& s, FileResult* result = nullptr) {
    TempDir dir;
    const FileResult r = WriteIniFile(s, dir / "a.ini");
    if (result) *result = r;
    return r.ok ? read_text(dir / "a.ini") : std::string{};
}

TEST(IniWriter, SortNumbersMustBeIntegersCoveringOneToS) {
    struct Case {
        std::vector<const char*> sorts;
        const char* expect;  // the iS(:) line, or the message
    };
    const Case cases[] = {
        {{"1", "2", "2"}, " iS(:) = 1 2 2\n"},
        {{"1", "3", "3"}, "Error! Sorts not set."},  // sort 2 has no atom
        {{"1", "3"}, "Error! Sorts not set."},       // S above the atom count
        {{"x7"}, "Error! Sorts not set."},
        {{"2.5", "1", "1"}, "Error! Sorts not set."},
        {{"1e-6"}, "Error! Sorts not set."},
        {{"0"}, "Error! Sorts not set."},
    };
    for (const Case& c : cases) {
        std::vector<std::array<std::string, 6>> atoms;
        for (const char* sort : c.sorts) atoms.push_back({"Fe", "26", "0,0,0", sort, "", ""});
        FileResult r;
        const std::string text = written_ini(iron(atoms), &r);
        if (r.ok)
            EXPECT_NE(text.find(c.expect), std::string::npos) << text;
        else
            EXPECT_EQ(r.messages.front(), c.expect) << c.sorts.front();
    }
}

TEST(IniWriter, FailuresLeaveTheStoredFileAsItWas) {
    const std::pair<std::function<void(SetupModel&)>, const char*> cases[] = {
        {[](SetupModel& s) { s.atoms.clear(); }, "Error! Atoms not Set!"},
        {[](SetupModel& s) { s.atoms_bar.lattice_a = "a"; }, "Error! Lattice Parameter not set."},
        {[](SetupModel& s) { s.atoms.set_cell(0, 2, ""); }, "Error! Charge not set."},
        {[](SetupModel& s) { s.atoms_bar.temperature = "300K"; }, "Error! Error in temperature."},
        {[](SetupModel& s) {
             s.methods.default_kappas = false;
             s.methods.nkap = "2";
             s.methods.ekap = {"(-0.1,0.0)", "", ""};
         },
         "Error! Kappas not set."},
        {[](SetupModel& s) {
             s.methods.method = 0;
             s.methods.screened = true;
         },
         "Error! Localization Sphere for TB calculations not set."},
    };
    for (const auto& [change, message] : cases) {
        SetupModel s = iron();
        change(s);
        TempDir dir;
        write_text(dir / "a.ini", "stored");
        const FileResult r = WriteIniFile(s, dir / "a.ini");
        EXPECT_FALSE(r.ok) << message;
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.front(), message);
        EXPECT_EQ(read_text(dir / "a.ini"), "stored");
    }
}

TEST(IniWriter, ExactTextsOfMixingKappasAndSubsections) {
    SetupModel s = iron();
    s.general_title = "bcc  iron";
    s.methods.linear_mixing = true;
    s.methods.lbroy = "3";
    s.methods.default_kappas = false;
    s.methods.nkap = "2";
    s.methods.ekap = {"(-0.1, 0.0)", "(-1.0,0.0)", "(-2.0,0.0)"};
    s.methods.epstot = "1e-6";
    s.atoms_bar.temperature = "0.0005";
    ItemEditor& a = s.atoms.editor(0);
    a.fields[af::val_default] = "0";
    a.fields[af::mqn] = "4 4 3 4";
    a.fields[af::enu] = "-0.5, -0.3,0.2,0.5";
    a.fields[af::sem_default] = "0";
    a.fields[af::semi_list] = "2 0 -3.5 1 -2.0";
    a.fields[af::core_default] = "0";
    a.fields[af::core_list] = "0";
    const std::string text = written_ini(s);
    for (const char* expected : {" Title = bcciron\n", "\nLBroy = -1\n", " Ek(:) = (-0.1,0.0),(-1.0,0.0)\n",
                                 " EpsTot = 1e-6\n", " Temp = 0.0005\n", "<SubSection=LMTO>\n!!!!!!  s p d f\n",
                                 " Mqn(:)= 4 4 3 4\n", " Enu(:)= -0.5,-0.3,0.2,0.5\n",
                                 "<SubSection=SEMI>\n nSem = 2\n lSem = 0; eSem = -3.5\n lSem = 1; eSem = -2.0\n"
                                 "<SubSection=CONF>\n<SECTION=FFTS>\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Niter1"), std::string::npos);  // blank: the engine's default
}

// A number field whose text does not fit is never dropped nor written: the
// write fails and its message names the field.  The files stay as they were.
TEST(IniWriter, FieldsThatDoNotFitAreRefusedByName) {
    struct Case {
        std::function<void(SetupModel&)> edit;
        const char* message;  // the whole failure message
        bool str_file;        // refused by the STRFILE writer, not the INIFILE's
    };
    const Case cases[] = {
        {[](SetupModel& s) { s.methods.niter1 = "abc"; },
         "Error! Iterations: \"abc\" is not a whole number from 1 to 1000.", false},
        {[](SetupModel& s) { s.methods.niter1 = "0"; },
         "Error! Iterations: \"0\" is not a whole number from 1 to 1000.", false},
        {[](SetupModel& s) { s.methods.epstot = "1e999"; },
         "Error! Total energy convergency: \"1e999\" is not a number of at least 0.", false},
        {[](SetupModel& s) {
             s.methods.auto_ndiv = false;
             s.methods.ndiv = "x,y";
         },
         "Error! BZ divisions for valence k-mesh: \"x,y\" is not three whole numbers from 1 to 1000, separated by "
         "commas.",
         false},
        {[](SetupModel& s) { s.methods.nkap = "4"; }, "Error! nKap: \"4\" is not a whole number from 1 to 3.", false},
        {[](SetupModel& s) { s.atoms_bar.lattice_a = "-5.42"; },
         "Error! Lattice Parameter: \"-5.42\" is not a number from 1e-06 to 1e+06.", false},
        {[](SetupModel& s) { s.atoms_bar.lattice_a = "abc"; }, "Error! Lattice Parameter not set.", false},
        {[](SetupModel& s) { s.structure.translations[1][2] = "foo"; },
         "Error! Primitive Translations, vector 2 z: \"foo\" does not give a number (Syntax Error.)", true},
        {[](SetupModel& s) { s.structure.ctoa = "0"; }, "Error! c/a: \"0\" is not a number from 1e-06 to 1e+06.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetupModel s = iron();
        c.edit(s);
        TempDir dir;
        write_text(dir / "a.ini", "old");
        write_text(dir / "a.str", "old");
        const FileResult result = c.str_file ? WriteStrFile(s, dir / "a.str") : WriteIniFile(s, dir / "a.ini");
        EXPECT_FALSE(result.ok);
        ASSERT_FALSE(result.messages.empty());
        EXPECT_EQ(result.messages.front(), c.message);
        EXPECT_EQ(read_text(dir / (c.str_file ? "a.str" : "a.ini")), "old");
    }
}

TEST(IniReader, TemperatureAndNumbersComeBackAsThemselves) {
    const std::pair<const char*, const char*> temperatures[] = {
        {"0.05", "0.05"}, {"0.0005", "0.0005"}, {"0.15", "0.15"}, {"1.92", "2.0"}, {"2", "2.0"}};
    for (const auto& [typed, shown] : temperatures) {
        SetupModel s = iron();
        s.atoms_bar.temperature = typed;
        TempDir dir;
        ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
        SetupModel back;
        ASSERT_TRUE(ReadIniFile(back, dir / "a.ini", kAtomicDir).ok);
        EXPECT_EQ(back.atoms_bar.temperature, shown) << typed;
    }
    // The Broyden number and the mixing choice survive.
    SetupModel s = iron();
    s.methods.lbroy = "4";
    s.methods.nbroy = "12";
    TempDir dir;
    ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
    SetupModel back;
    ASSERT_TRUE(ReadIniFile(back, dir / "a.ini", kAtomicDir).ok);
    EXPECT_EQ(back.methods.lbroy, "4");
    EXPECT_EQ(back.methods.nbroy, "12");
    EXPECT_TRUE(back.methods.broyden_mixing);
    EXPECT_EQ(back.atoms.editor(0).label, "Fe");
    EXPECT_EQ(back.atoms.row(0)[4], "1");
    EXPECT_EQ(back.atoms.editor(0).fields[af::sphere], "2.6");
}

TEST(IniReader, RefusesCountsAndPointersThatDoNotFit) {
    const std::string head = "<FILE=INIFILE>\n<section=main>\n";
    const std::string sort = "<section=sort>\nznuc = 26\n";
    const std::pair<std::string, std::string> cases[] = {
        {"natom = x7\nnsort = 1\nis(:) = 1\npar0 = 5\n" + sort, "nAtom not read. (nAtom = x7)"},
        {"natom = 2\nnsort = 1\nis(:) = 1\npar0 = 5\n" + sort,
         "Sort pointer not read. (iS(:) = 1, nAtom = 2, nSort = 1)"},
        {"natom = 3\nnsort = 3\nis(:) = 1 1 3\npar0 = 5\n" + sort + sort + sort,
         "Sort pointer not read. (iS(:) = 1 1 3, nAtom = 3, nSort = 3)"},
        {"natom = 2\nnsort = 2\nis(:) = 1 2\npar0 = 5\n" + sort, "Nuclear charge not read. (SORT section 2 of 2 missing)"},
        {"natom = 1\nnsort = 1\nis(:) = 1\npar0 = 5\nnkap = 3\nek(:) = (-0.1,0.0),(-1.0,0.0)\n" + sort,
         "Kappas not read. They should be set as complex numbers, e.g, (-0.1,0.0),(-1.0,0.0)"},
        {"natom = 1\nnsort = 1\nis(:) = 1\npar0 = 5\nvv0 = big\n" + sort, "VV0 not read. (vv0 = big)"},
        {"natom = 1\nnsort = 1\nis(:) = 1\n" + sort, "Lattice Parameter not read."},
    };
    for (const auto& [body, message] : cases) {
        TempDir dir;
        write_text(dir / "a.ini", head + body);
        SetupModel s;
        const FileResult r = ReadIniFile(s, dir / "a.ini", kAtomicDir);
        EXPECT_FALSE(r.ok) << body;
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.front(), message);
    }
    SetupModel s;
    TempDir dir;
    write_text(dir / "a.ini", "<FILE=STRFILE>\n");
    EXPECT_EQ(ReadIniFile(s, dir / "a.ini", kAtomicDir).messages,
              (std::vector<std::string>{"IniFile is not recognized by the framework.", "Error in input data detected!"}));
}

TEST(IniReader, SortSectionsFillEveryAtomOfTheirSort) {
    TempDir dir;
    write_text(dir / "a.ini",
               "<FILE=INIFILE>\n<section=main>\nnatom = 3\nnsort = 2\nis(:) = 2 1 2\npar0 = 5\n"
               "<section=sort>\nName = Fe\nZNUC = 26; smts = 2.5\nIspl = kickup\n"
               "<section=sort>\nname = Co\nznuc = 27\nlmaxb = 2\n<subsection=lmto>\nmqn(:) = 5 5 4\n"
               "<subsection=semi>\nnsem = 1\nlsem = 1; esem = -3.0\n<subsection=conf>\n1s 1 0 -1 2.0 -500.0\n");
    SetupModel s;
    const FileResult r = ReadIniFile(s, dir / "a.ini", kAtomicDir);
    ASSERT_TRUE(r.ok) << r.messages.front();
    ASSERT_EQ(s.atoms.count(), 3);
    EXPECT_EQ(s.atoms.editor(1).label, "Fe");
    EXPECT_EQ(s.atoms.editor(1).fields[af::sphere], "2.5");
    EXPECT_EQ(s.atoms.editor(1).fields[af::ispl], "kickup");
    EXPECT_EQ(s.atoms.editor(1).fields[af::mag_default], "0");
    for (int a : {0, 2}) {
        const ItemEditor& e = s.atoms.editor(a);
        EXPECT_EQ(e.label, "Co");
        EXPECT_EQ(e.fields[af::sort], "2");
        EXPECT_EQ(e.fields[af::charge], "27");  // as written
        EXPECT_EQ(e.fields[af::mqn].substr(0, 5), "5 5 4");
        EXPECT_EQ(e.fields[af::val_default], "0");
        EXPECT_EQ(e.fields[af::semi_list], "1 1 -3.0 ");
        EXPECT_EQ(e.fields[af::core_list], "1 1s 1 0 -1 2.0 -500.0 ");
        EXPECT_EQ(e.fields[af::mag_default], "1");
    }
}

TEST(StrFile, StrainDirectionsAndCoordinatesSurviveAStoreAndLoad) {
    SetupModel s = iron({{"Fe", "26", "0,0,0", "1", "", ""}, {"Fe", "26", "1/2, 1/2, 1/2", "1", "", ""}});
    s.atoms_bar.cartesian = false;
    s.structure.title = "b c c";
    s.tasks.default_strain = false;
    s.tasks.strain = {Text3{"1.01", "0", "0"}, Text3{"0", "1.0", "0"}, Text3{"0", "0", "0.99"}};
    s.band_points.set_points({{"G", "0,0,0"}, {"H1", "0, 0, 1"}, {"N", "1/2,1/2,0"}});
    TempDir dir;
    ASSERT_TRUE(WriteStrFile(s, dir / "a.str").ok);
    const std::string text = read_text(dir / "a.str");
    EXPECT_NE(text.find(" Slabl = bcc\n"), std::string::npos);
    EXPECT_NE(text.find(" iCrd = 2\n"), std::string::npos);
    EXPECT_NE(text.find("<SECTION=DIRS>\n 2\n G-H1\n 0,0,0  ,  0, 0, 1\n H1-N\n"), std::string::npos);
    SetupModel back = iron({{"Fe", "26", "", "1", "", ""}, {"Fe", "26", "", "1", "", ""}});
    ASSERT_TRUE(ReadStrFile(back, dir / "a.str").ok);
    EXPECT_FALSE(back.atoms_bar.cartesian);
    EXPECT_FALSE(back.tasks.default_strain);
    EXPECT_EQ(back.tasks.strain[0][0], "1.01");
    EXPECT_EQ(back.atoms.editor(1).fields[af::position], "1/2, 1/2, 1/2");
    EXPECT_EQ(back.atoms.row(1)[3], "1/2, 1/2, 1/2");
    const auto points = back.band_points.points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].title, "H1");
    EXPECT_EQ(points[1].coords, "0,0,1");
}

TEST(StrFile, RefusedValuesAndFiles) {
    struct Case {
        std::function<void(SetupModel&)> change;
        const char* message;
    };
    const Case writes[] = {
        {[](SetupModel& s) { s.structure.btoa = ""; }, "Error! b/a not set"},
        {[](SetupModel& s) {
             s.tasks.default_strain = false;
             s.tasks.strain[1][2] = "0.1x";
         },
         "Error! Strain Matrix not properly set."},
        {[](SetupModel& s) { s.band_points.set_points({{"G", "0,0,0"}, {"X", "0,1"}}); }, "Error! K-point coordinates not set."},
        {[](SetupModel& s) { s.atoms.clear(); }, "Error in input data "},
    };
    for (const Case& c : writes) {
        SetupModel s = iron();
        c.change(s);
        TempDir dir;
        write_text(dir / "a.str", "stored");
        const FileResult r = WriteStrFile(s, dir / "a.str");
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.messages.front(), c.message);
        EXPECT_EQ(read_text(dir / "a.str"), "stored");
    }
    const std::string head = "<FILE=STRFILE>\n<section=ctrs>\n";
    const std::string tran = "<section=tran>\n1 0 0\n0 1 0\n0 0 1\n<section=bass>\n0 0 0\n";
    const std::pair<std::string, std::string> reads[] = {
        {"natom = 2\n" + tran, "Error! # of atoms not set. (nAtom = 2, atoms in the set-up: 1)"},
        {"natom = 1.5\n" + tran, "Error! # of atoms not set. (nAtom = 1.5)"},
        {"natom = 1\n<section=tran>\n1 0\n0 1 0\n0 0 1\n", "Error! Translations not set."},
        {"natom = 1\n" + tran + "<section=strn>\n1 0 0\n0 1\n0 0 1\n", "Error! Strain Matrix not properly set."},
        {"natom = 1\n" + tran + "<section=dirs>\n2\nG-X\n0 0 0 1 0 0\n", "Error! Cannot set high symmetry points. (2 directions)"},
        {"natom = 1\n" + tran + "<section=dirs>\n1\nG X\n0 0 0 1 0 0\n", "Error! Cannot set high symmetry points. (direction 1)"},
    };
    for (const auto& [body, message] : reads) {
        TempDir dir;
        write_text(dir / "a.str", head + body);
        SetupModel s = iron();
        const FileResult r = ReadStrFile(s, dir / "a.str");
        EXPECT_FALSE(r.ok) << body;
        EXPECT_EQ(r.messages.front(), message);
    }
}

TEST(IniReader, MissingKeysGiveTheDefaultsOfTheControls) {
    TempDir dir;
    write_text(dir / "a.ini", "<FILE=INIFILE>\n<section=head>\ntitle = My Cu\n<section=main>\nnatom = 1\nnsort = 1\n"
                              "is(:) = 1\npar0 = 6.8\n<section=sort>\nznuc = 29\n<section=ffts>\nkeyt = off\n");
    SetupModel s;
    s.methods.method = 2;
    s.methods.lda = 0;
    s.methods.gga = 2;
    s.methods.screened = true;
    s.atoms_bar.temperature = "0.1";
    ASSERT_TRUE(ReadIniFile(s, dir / "a.ini", kAtomicDir).ok);
    EXPECT_EQ(s.general_title, "MyCu");
    EXPECT_EQ(s.methods.method, 1);  // ASA
    EXPECT_EQ(s.methods.lda, 3);     // "Moruzzi et.al"
    EXPECT_EQ(s.methods.gga, 0);
    EXPECT_FALSE(s.methods.screened);
    EXPECT_TRUE(s.methods.auto_ndiv);
    EXPECT_FALSE(s.methods.accelerate_fft);
    EXPECT_EQ(s.methods.bzm, "5");
    EXPECT_EQ(s.atoms_bar.temperature, "");
    EXPECT_EQ(s.atoms.editor(0).label, "Cu");  // a sort without a name takes its element's symbol
    EXPECT_EQ(s.atoms.editor(0).fields[af::scalar_rel], "auto");
}

// "Use BZ factor" comes back from a stored INIFILE as it was, whether the
// file carries it (full potential, acceleration on) or not.
TEST(IniReader, TheBzFactorSurvivesAStoreAndLoad) {
    struct Case {
        int method;
        bool accelerate;
        const char* bzm;
        const char* back;
    };
    const Case cases[] = {{1, true, "5", "5"}, {2, true, "7", "7"}, {2, false, "5", "5"}, {0, true, "5", "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " " + c.bzm);
        SetupModel s = iron();
        s.methods.method = c.method;
        s.methods.accelerate_fft = c.accelerate;
        s.methods.bzm = c.bzm;
        TempDir dir;
        ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
        SetupModel back;
        ASSERT_TRUE(ReadIniFile(back, dir / "a.ini", kAtomicDir).ok);
        EXPECT_EQ(back.methods.bzm, c.back);
    }
}

TEST(StrFile, EmptyTitleAndMissingSections) {
    SetupModel s = iron();
    TempDir dir;
    ASSERT_TRUE(WriteStrFile(s, dir / "a.str").ok);
    const std::string text = read_text(dir / "a.str");
    EXPECT_EQ(text.find("HEDS"), std::string::npos);
    EXPECT_EQ(text.find("DIRS"), std::string::npos);
    EXPECT_EQ(text.find("iCrd"), std::string::npos);
    SetupModel back = iron();
    back.structure.title = "old";
    back.band_points.set_points({{"G", "0,0,0"}});
    ASSERT_TRUE(ReadStrFile(back, dir / "a.str").ok);
    EXPECT_EQ(back.structure.title, "");
    EXPECT_EQ(back.band_points.count_points(), 1);  // no DIRS: the table keeps its rows
    EXPECT_TRUE(back.atoms_bar.cartesian);
    EXPECT_EQ(back.structure.btoa, "1.0");
}

}  // namespace
}  // namespace nalbora::setup::test

namespace nalbora::setup::test {
namespace {

TEST(IniReader, FurtherSortItemsComeBackAsTheSortsOptions) {
    SetupModel s = iron({{"Fe", "26", "0,0,0", "1", "", "sasa = 2.662; srou=0"}});
    TempDir dir;
    ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
    EXPECT_NE(read_text(dir / "a.ini").find(" Znuc = 26\nsasa=2.662;srou=0\n"), std::string::npos);
    SetupModel back;
    ASSERT_TRUE(ReadIniFile(back, dir / "a.ini", kAtomicDir).ok);
    EXPECT_EQ(back.atoms.editor(0).fields[af::options], "sasa=2.662;srou=0");
    EXPECT_EQ(back.atoms.row(0)[6], "sasa=2.662;srou=0");
}

}  // namespace
}  // namespace nalbora::setup::test
