// The four bundled set-ups: read by the workbench, written again, and read
// by the engine's own INIFILE and STRFILE readers, which must find the same
// settings in the written files as in the originals.  Read back by the
// workbench, the written files give the same controls (a second write is
// byte for byte the first).

#include "setup_fixture.h"

#include "setup/setup_files.h"
#include "setup/text_tools.h"


#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

void expect_same_settings(const zivazo::IniSettings& a, const zivazo::IniSettings& b) {
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.lmto, b.lmto);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.radpot, b.radpot);
    EXPECT_EQ(a.lgroup, b.lgroup);
    EXPECT_EQ(a.frcpul, b.frcpul);
    EXPECT_EQ(a.lda, b.lda);
    EXPECT_EQ(a.gga, b.gga);
    EXPECT_EQ(a.niter1, b.niter1);
    EXPECT_DOUBLE_EQ(a.admix1, b.admix1);
    EXPECT_DOUBLE_EQ(a.adspin, b.adspin);
    EXPECT_DOUBLE_EQ(a.epstot, b.epstot);
    EXPECT_DOUBLE_EQ(a.epsrho, b.epsrho);
    EXPECT_EQ(a.lbroy, b.lbroy);
    EXPECT_EQ(a.nbroy, b.nbroy);
    EXPECT_EQ(a.natom, b.natom);
    EXPECT_EQ(a.nsort, b.nsort);
    EXPECT_EQ(a.nspin, b.nspin);
    EXPECT_EQ(a.norbs, b.norbs);
    EXPECT_DOUBLE_EQ(a.par0, b.par0);
    EXPECT_DOUBLE_EQ(a.vv0, b.vv0);
    EXPECT_EQ(a.is, b.is);
    ASSERT_FALSE(a.nkap.empty());
    ASSERT_FALSE(b.nkap.empty());
    EXPECT_EQ(a.nkap[0], b.nkap[0]);
    for (int k = 0; k < a.nkap[0]; ++k) EXPECT_EQ(a.ek(k, 0), b.ek(k, 0)) << "kappa " << k;
    ASSERT_EQ(a.sorts.size(), b.sorts.size());
    for (std::size_t s = 0; s < a.sorts.size(); ++s) {
        SCOPED_TRACE("sort " + std::to_string(s + 1));
        const auto &x = a.sorts[s], &y = b.sorts[s];
        EXPECT_EQ(x.name, y.name);
        EXPECT_DOUBLE_EQ(x.znuc, y.znuc);
        EXPECT_DOUBLE_EQ(x.zval, y.zval);
        EXPECT_DOUBLE_EQ(x.zsem, y.zsem);
        EXPECT_DOUBLE_EQ(x.zcor, y.zcor);
        EXPECT_EQ(x.lrtv, y.lrtv);
        EXPECT_EQ(x.icor, y.icor);
        EXPECT_EQ(x.ispl, y.ispl);
        EXPECT_DOUBLE_EQ(x.split, y.split);
        EXPECT_EQ(x.axmag, y.axmag);
        EXPECT_EQ(x.lmaxv, y.lmaxv);
        EXPECT_EQ(x.lmaxb, y.lmaxb);
        EXPECT_EQ(x.lmaxt, y.lmaxt);
        EXPECT_DOUBLE_EQ(x.sasa, y.sasa);  // kept among the sort's further options
        EXPECT_DOUBLE_EQ(x.srou, y.srou);
        EXPECT_EQ(x.semicore.size(), y.semicore.size());
        EXPECT_EQ(x.conf.size(), y.conf.size());
    }
    // The valence lists of every sort, for the moments of its basis.
    for (int s = 0; s < static_cast<int>(a.sorts.size()); ++s)
        for (int l = 0; l <= a.sorts[static_cast<std::size_t>(s)].lmaxb; ++l) {
            SCOPED_TRACE("sort " + std::to_string(s + 1) + ", l " + std::to_string(l));
            EXPECT_EQ(a.valence.mqn(l, s, 0, 0), b.valence.mqn(l, s, 0, 0));
            EXPECT_EQ(a.valence.bas(l, s, 0, 0), b.valence.bas(l, s, 0, 0));
            EXPECT_EQ(a.valence.mnu(l, s, 0, 0), b.valence.mnu(l, s, 0, 0));
            EXPECT_DOUBLE_EQ(a.valence.enu(l, s, 0, 0, 0), b.valence.enu(l, s, 0, 0, 0));
            EXPECT_DOUBLE_EQ(a.valence.dnu(l, s, 0, 0, 0), b.valence.dnu(l, s, 0, 0, 0));
        }
    EXPECT_DOUBLE_EQ(a.temp, b.temp);
    EXPECT_EQ(a.bzint, b.bzint);
    EXPECT_EQ(a.ndiv, b.ndiv);
    EXPECT_EQ(a.nfft, b.nfft);
    EXPECT_EQ(a.keyt, b.keyt);
    EXPECT_DOUBLE_EQ(a.zval_cell, b.zval_cell);
}

void expect_same_structure(const zivazo::StructureRecord& a, const zivazo::StructureRecord& b) {
    // The workbench writes the structure title without blanks.
    EXPECT_EQ(blank_free(a.slabl), blank_free(b.slabl));
    EXPECT_EQ(a.natom, b.natom);
    EXPECT_DOUBLE_EQ(a.btoa, b.btoa);
    EXPECT_DOUBLE_EQ(a.ctoa, b.ctoa);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.rbas[i][k], b.rbas[i][k], 1e-12);
            EXPECT_NEAR(a.strn[i][k], b.strn[i][k], 1e-12);
        }
    ASSERT_EQ(a.basis.size(), b.basis.size());
    for (std::size_t j = 0; j < a.basis.size(); ++j)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.basis[j][k], b.basis[j][k], 1e-12);
    EXPECT_EQ(a.lattice_kind, b.lattice_kind);
    ASSERT_EQ(a.dirs.size(), b.dirs.size());
    for (std::size_t j = 0; j < a.dirs.size(); ++j) {
        EXPECT_EQ(a.dirs[j].labels, b.dirs[j].labels);
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.dirs[j].points[e][k], b.dirs[j].points[e][k], 1e-12);
    }
}

class Examples : public ::testing::TestWithParam<const char*> {};

TEST_P(Examples, EngineReadsWrittenFilesWithTheSameSettings) {
    const std::string name = GetParam();
    const SetupModel setup = example_setup(name);
    ASSERT_GT(setup.atoms.count(), 0);

    TempDir original, written;
    fs::copy_file(kExamplesDir / name / (name + ".ini"), original / "case.ini");
    fs::copy_file(kExamplesDir / name / (name + ".str"), original / "case.str");
    const FileResult ini = WriteIniFile(setup, written / "case.ini");
    ASSERT_TRUE(ini.ok) << ini.messages.front();
    const FileResult str = WriteStrFile(setup, written / "case.str");
    ASSERT_TRUE(str.ok) << str.messages.front();
    const std::string ini_text = read_text(written / "case.ini");
    const std::string str_text = read_text(written / "case.str");

    const zivazo::IniSettings a = engine_read_ini(original.path());
    const zivazo::IniSettings b = engine_read_ini(written.path());
    expect_same_settings(a, b);
    expect_same_structure(engine_read_str(original.path(), a.natom, a.par),
                          engine_read_str(written.path(), b.natom, b.par));

    // The engine rewrote the file in its own layout; the workbench reads that
    // too, and what it writes from it still reads to the same settings.
    {
        SetupModel rewritten;
        rewritten.name = name;
        const FileResult r = ReadIniFile(rewritten, written / "case.ini", kAtomicDir);
        ASSERT_TRUE(r.ok) << r.messages.front() << "\n" << read_text(written / "case.ini");
        ASSERT_TRUE(ReadStrFile(rewritten, written / "case.str").ok) << read_text(written / "case.str");
        TempDir third;
        const FileResult again = WriteIniFile(rewritten, third / "case.ini");
        ASSERT_TRUE(again.ok) << again.messages.front() << "\n" << read_text(written / "case.ini");
        ASSERT_TRUE(WriteStrFile(rewritten, third / "case.str").ok);
        const zivazo::IniSettings c = engine_read_ini(third.path());
        expect_same_settings(b, c);
        expect_same_structure(engine_read_str(written.path(), b.natom, b.par),
                              engine_read_str(third.path(), c.natom, c.par));
    }

    // Back through the workbench's readers and out again: the same files.
    SetupModel back;
    back.name = name;
    TempDir again;
    write_text(again / "in.ini", ini_text);
    write_text(again / "in.str", str_text);
    ASSERT_TRUE(ReadIniFile(back, again / "in.ini", kAtomicDir).ok);
    ASSERT_TRUE(ReadStrFile(back, again / "in.str").ok);
    ASSERT_TRUE(WriteIniFile(back, again / "out.ini").ok);
    ASSERT_TRUE(WriteStrFile(back, again / "out.str").ok);
    EXPECT_EQ(read_text(again / "out.ini"), ini_text);
    EXPECT_EQ(read_text(again / "out.str"), str_text);
}

TEST_P(Examples, AllFiveFilesStoreAndLoadToTheSameFiles) {
    const std::string name = GetParam();
    SetupModel setup = example_setup(name);
    // Give every file something to carry: a correlated and a hybridised
    // state on the first atom, and the band points as q-points.
    const std::string label = setup.atoms.editor(0).label + "@1::3d";
    setup.correlations.scheme = 3;
    setup.correlations.dmft.epsdmf = "0.0001";
    setup.correlations.states.add_item();
    setup.correlations.states.set_cell(0, 1, label);
    setup.correlations.states.set_cell(0, 6, "4.0,0.8,0.5");
    setup.hoppings.states.add_item();
    setup.hoppings.states.set_cell(0, 1, label);
    setup.hoppings.hoppings[0] = {"", label, label, "0,0,0", "(-0.2,0.0)", "(1.0,0.0)"};
    std::vector<BZonePoint> q;
    for (const BZonePoint& p : setup.band_points.points()) q.push_back({p.title, p.coords});
    if (q.empty()) q.push_back({"G", "0.0,0.0,0.0"});
    setup.q_points.set_points(q);

    TempDir first, second;
    platform::ScriptedPrompt prompt;
    ASSERT_TRUE(StoreSetupFiles(setup, first.path(), prompt));
    SetupModel back;
    back.name = name;
    ASSERT_TRUE(LoadSetupFiles(back, first.path(), kAtomicDir, prompt));
    ASSERT_TRUE(StoreSetupFiles(back, second.path(), prompt));
    for (const char* ext : {"ini", "str", "hop", "hub"})
        EXPECT_EQ(read_text(SetupFile(second.path(), name, ext)), read_text(SetupFile(first.path(), name, ext))) << ext;
    // The q-points come back as numbers: names kept, values those the
    // typed expressions evaluate to.
    const auto points = back.q_points.points();
    ASSERT_EQ(points.size(), q.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(points[i].title, q[i].title);
        EXPECT_EQ(evaluated(points[i].coords), evaluated(q[i].coords)) << q[i].coords;
    }
}

// Numbers keep the spelling they were typed or read in: the example's own
// "znuc = 29" and "epstot = 1.0e-6", and typed texts that are not in the
// shortest form, come back unchanged, so a store, a load and a second store
// give the same bytes.
TEST_P(Examples, NumbersKeepTheirSpellingThroughStoreLoadStore) {
    const std::string name = GetParam();
    const std::string example = read_text(kExamplesDir / name / (name + ".ini"));
    SetupModel setup = example_setup(name);
    const std::string charge = trim(setup.atoms.editor(0).fields[atom_field::charge]);
    const std::string lattice = trim(setup.atoms_bar.lattice_a);
    EXPECT_NE(example.find("znuc = " + charge + "\n"), std::string::npos) << charge;
    EXPECT_NE(example.find("par0 = " + lattice + "\n"), std::string::npos) << lattice;

    // Typed so: a charge with decimals, mixing and lattice with trailing zeros.
    for (int a = 0; a < setup.atoms.count(); ++a)
        if (setup.atoms.editor(a).fields[atom_field::sort] == "1") setup.atoms.editor(a).fields[atom_field::charge] = charge + ".00";
    setup.methods.admix1 = "0.10";
    setup.atoms_bar.lattice_a = lattice + "0";
    setup.methods.epstot = "1.0e-6";

    TempDir first, second;
    platform::ScriptedPrompt prompt;
    ASSERT_TRUE(StoreSetupFiles(setup, first.path(), prompt));
    const std::string stored = read_text(SetupFile(first.path(), name, "ini"));
    for (const std::string& line : {" Znuc = " + charge + ".00\n", std::string(" Admix1 = 0.10\n"),
                                   " Par0 = " + lattice + "0\n", std::string(" EpsTot = 1.0e-6\n")})
        EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
    SetupModel back;
    back.name = name;
    ASSERT_TRUE(LoadSetupFiles(back, first.path(), kAtomicDir, prompt));
    ASSERT_TRUE(StoreSetupFiles(back, second.path(), prompt));
    EXPECT_EQ(read_text(SetupFile(second.path(), name, "ini")), stored);
}

INSTANTIATE_TEST_SUITE_P(Bundled, Examples, ::testing::Values("cu", "fe", "si", "co"));

}  // namespace
}  // namespace nalbora::setup::test
