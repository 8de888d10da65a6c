// The older engine's INIFILE: read by the newer readers in the older dialect.

#include "older_dialect/older_inifile.h"

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace devuzu6 {
namespace {

using zivazo::IniSettings;
using zivazo::test::IniRun;
using zivazo::test::patched;

// A one-sort bcc-iron INIFILE of the older engine, every section present.
std::string older_iron() {
    // The cases below quote pieces of this text as the first half of their edits, in places with
    // the line break included, so a changed spelling, order or spacing here has to be carried into
    // them.
    return "<FILE=INIFILE,INPUT=MODERN,TRACE=FALSE>\n"
           "<section=head>\n"
           "title = Iron\n"
           "<section=ctrl>\n"
           "lift = scf\n"
           "fulpot = plw\n"
           "<section=exch>\n"
           "lda = vosko\n"
           "<section=iter>\n"
           "niter1 = 20\n"
           "<section=main>\n"
           "natom = 1\n"
           "nspin = 2\n"
           "norbs = 2\n"
           "par0 = 5.42\n"
           "is(:) = 1\n"
           "<section=sort>\n"
           "znuc = 26\n"
           "<subsection=lmto>\n"
           "bas(:) = 1 1 1\n"
           "<section=ffts>\n"
           "efermi = 0.25\n"
           "ndiv(:) = 8 8 8\n";
}

// Writes the text as the run's INIFILE and reads it back through the older READINI. The result is
// the stop message, or a text containing "no stop" when the read succeeds; the settings stay in
// r.ini and the file on disk can be compared afterwards.
std::string read_older(IniRun& r, const std::string& text) {
    r.write_ini(text);
    return r.stop_text([&] { devuzu6::READINI(r.run, r.ini); });
}

// Accepted older files: the settings they give.
struct Accepted {
    const char* what;
    // Pairs of text to find and its replacement, applied to older_iron(); an empty list leaves
    // that file unchanged. The list does not own its pairs: they live as long as the local cases
    // array, so an entry must not outlive its test.
    std::initializer_list<std::pair<std::string, std::string>> edits;
    std::function<void(const IniSettings&)> check;
};

// Each case changes the iron file, needs a read without a stop, and then checks the fields its
// edit bears on.
TEST(OlderIniFile, AcceptedFilesGiveTheirSettings) {
    const Accepted cases[] = {
        {"no ctrl section", {{"<section=ctrl>\nlift = scf\nfulpot = plw\n", ""}},
         [](const IniSettings& i) {
             // With the whole section gone these are the presets; lift 3 is SCF and method 2 is
             // PLW, the same as the removed lines asked for.
             EXPECT_EQ(i.lift, 3);
             EXPECT_EQ(i.lmto, 1);
             EXPECT_EQ(i.method, 2);
             EXPECT_EQ(i.radpot, 1);
             EXPECT_EQ(i.lgroup, 1);
             EXPECT_EQ(i.frcpul, 0);
             EXPECT_EQ(i.ovrmat, 0);
         }},
        {"fulpot FTB is the newer FTB", {{"fulpot = plw", "fulpot = FTB"}},
         [](const IniSettings& i) {
             // The settings hold the newer code 4, and older_fulpot turns it back into 0.
             EXPECT_EQ(i.method, 4);
             EXPECT_EQ(older_fulpot(i), 0);
         }},
        {"fulpot ASA", {{"fulpot = plw", "fulpot = ASA"}}, [](const IniSettings& i) { EXPECT_EQ(older_fulpot(i), 1); }},
        {"fulpot asked for", {{"fulpot = plw", "fulpot = ?"}}, [](const IniSettings& i) { EXPECT_EQ(i.method, 2); }},
        {"words by their leading letters",
         {{"lift = scf", "lift = Structure\nlmto = screened-xyz\nradpot = relaxpp\nlgroup = Unit"}},
         [](const IniSettings& i) {
             // Letters after the recognised start are ignored, as in "screened-xyz". For radpot
             // the letter after "relax" decides: "relaxpp" gives 1 here, while "relaxed" in the
             // next case gives 2.
             EXPECT_EQ(i.lift, 1);
             EXPECT_EQ(i.lmto, 2);
             EXPECT_EQ(i.radpot, 1);
             EXPECT_EQ(i.lgroup, 0);
         }},
        {"relax without p", {{"lift = scf", "radpot = relaxed"}}, [](const IniSettings& i) { EXPECT_EQ(i.radpot, 2); }},
        {"header in any case and spacing",
         {{"<FILE=INIFILE,INPUT=MODERN,TRACE=FALSE>", "< File = IniFile , Input = Modern , Trace = True >"}},
         [](const IniSettings& i) { EXPECT_TRUE(i.trace); }},
        {"gga 96 with barth", {{"lda = vosko", "lda = barth\ngga = 96"}},
         [](const IniSettings& i) {
             // The 96 of the file is stored as code 2, not as the number itself.
             EXPECT_EQ(i.gga, 2);
             EXPECT_EQ(i.xclevel, 3);
         }},
        {"lda Perdew-Wang", {{"lda = vosko", "lda = Perdew-Wang"}}, [](const IniSettings& i) { EXPECT_EQ(i.lda, 5); }},
        {"restart mixings keep their presets", {{"niter1 = 20", "niter1 = 20\nadmix1 = 0.2"}},
         [](const IniSettings& i) {
             // admix1 is set to 0.2, yet neither the restart mixings nor the low and high bounds
             // take that value.
             EXPECT_DOUBLE_EQ(i.adrest, 0.002);
             EXPECT_DOUBLE_EQ(i.asrest, 0.003);
             EXPECT_DOUBLE_EQ(i.admix_low, 0.1);
             EXPECT_DOUBLE_EQ(i.admix_high, 0.4);
         }},
        {"lsco auto with spin-orbit", {{"znuc = 26", "znuc = 26\nlsco = auto"}},
         [](const IniSettings& i) { EXPECT_EQ(i.sorts[0].lsco, 1.0); }},
        {"no field: no field direction", {{"znuc = 26", "znuc = 26\naxext = 1,0,0"}},
         [](const IniSettings& i) {
             // A direction was given but no bext, so it is dropped to zero; the next case adds
             // bext = 0.5 and the same direction survives.
             EXPECT_EQ(i.sorts[0].axext, (std::array<double, 3>{0.0, 0.0, 0.0}));
         }},
        {"a field keeps its direction", {{"znuc = 26", "znuc = 26\naxext = 1,0,0\nbext = 0.5"}},
         [](const IniSettings& i) {
             EXPECT_EQ(i.sorts[0].axext, (std::array<double, 3>{1.0, 0.0, 0.0}));
         }},
        {"axis 1,1,0 normalised", {{"znuc = 26", "znuc = 26\naxmag = 1,1,0"}},
         [](const IniSettings& i) {
             // The vector 1,1,0 has length sqrt(2), so each component becomes 1/sqrt(2) =
             // sqrt(0.5), about 0.70711. The tolerance allows for rounding.
             EXPECT_NEAR(i.sorts[0].axmag[0], std::sqrt(0.5), 1e-15);
             EXPECT_NEAR(i.sorts[0].axmag[1], std::sqrt(0.5), 1e-15);
         }},
        {"axis down without spin-orbit", {{"norbs = 2", "norbs = 1"}, {"znuc = 26", "znuc = 26\naxmag = 0,0,-2"}},
         [](const IniSettings& i) {
             // With norbs = 1 the axis has to lie along z, but either sign is accepted: 0,0,-2 is
             // scaled to 0,0,-1. An axis of 1,0,0 under the same norbs is among the refused files.
             EXPECT_EQ(i.sorts[0].axmag, (std::array<double, 3>{0.0, 0.0, -1.0}));
         }},
        {"efermi is the approximate Fermi energy", {},
         [](const IniSettings& i) {
             // The older key efermi fills the newer field chem. The older file has no keys for the
             // Fermi search, so kfrm and ndivdir hold presets and fill equals the valence charge
             // of the cell.
             EXPECT_DOUBLE_EQ(i.chem, 0.25);
             EXPECT_EQ(i.kfrm, 0);
             EXPECT_DOUBLE_EQ(i.fill, i.zval_cell);
             EXPECT_EQ(i.ndivdir, 10);
         }},
        {"gaussian broadening at zero temperature", {{"efermi = 0.25", "bzint = gaus\ntemp = 0"}},
         [](const IniSettings& i) { EXPECT_EQ(i.bzint, 2); }},
    };
    for (const auto& c : cases) {
        // A fresh run for each case keeps the settings and file of one from reaching the next.
        IniRun r;
        const std::string text = read_older(r, patched(older_iron(), c.edits));
        // A fatal check, because c.check would otherwise look at settings left half filled by a
        // stop; it also ends the loop, so later cases do not run after a failure.
        ASSERT_NE(text.find("no stop"), std::string::npos) << c.what << ":\n" << text;
        // Failures inside c.check report a line of the lambda; the trace adds which case was
        // running.
        SCOPED_TRACE(c.what);
        c.check(r.ini);
        // The settings carry the dialect they were read with, which is how ECHO_INIFILE and
        // UPDATEINI can follow it without being passed one.
        EXPECT_TRUE(r.ini.dialect.fulpot_alone);
    }
}

// Older files that the older dialect refuses; the message names what is
// wrong, and the file stays as it was.
struct Refused {
    const char* what;
    std::initializer_list<std::pair<std::string, std::string>> edits;
    // A piece of the stop message, matched anywhere in the text, so the wording around it may
    // change without breaking the case.
    const char* expected;
};

TEST(OlderIniFile, RefusedFilesStopNamingTheirFault) {
    // Several cases sit just past a limit. "<FILE=INIFILE," has 14 characters, so 75 more push
    // INPUT=MODERN to column 90, beyond the 80 that are looked at; nsem = 37 is one above the
    // largest allowed 36. For a key given twice, the message quotes the second line, "lift =
    // bands".
    const Refused cases[] = {
        {"classic header", {{"INPUT=MODERN", "INPUT=CLASSIC"}}, "is not recoginized. Check its format."},
        {"modern beyond column 80", {{"<FILE=INIFILE,", "<FILE=INIFILE," + std::string(75, 'x')}},
         "is not recoginized. Check its format."},
        {"fulpot imp", {{"fulpot = plw", "fulpot = imp"}}, "Terminated in <READINI>:\nSyntax error in control line FULPOT"},
        {"lgroup para", {{"lift = scf", "lgroup = para"}}, "Syntax error in control line LGROUP"},
        {"a method line", {{"lift = scf", "lift = scf\nmethod = asa"}}, "<SECTION=CTRL>\nThe following line has error(s):\nmethod = asa"},
        {"a locpro line", {{"lift = scf", "lift = scf\nlocpro = phis"}}, "<SECTION=CTRL>\nThe following line has error(s):\nlocpro = phis"},
        {"a key given twice", {{"lift = scf", "lift = scf\nlift = bands"}}, "<SECTION=CTRL>\nThe following line has error(s):\nlift = bands"},
        {"restart mixing", {{"niter1 = 20", "niter1 = 20\nadrest = 0.01"}}, "<SECTION=ITER>\nThe following line has error(s):\nadrest = 0.01"},
        {"chem for efermi", {{"efermi = 0.25", "chem = 0.25"}}, "<SECTION=FFTS>\nThe following line has error(s):\nchem = 0.25"},
        {"Fermi search", {{"efermi = 0.25", "kfrm = band"}}, "<SECTION=FFTS>\nThe following line has error(s):\nkfrm = band"},
        {"lsco as a number", {{"znuc = 26", "znuc = 26\nlsco = 0.5"}}, "Syntax error in control line LSCO"},
        {"axis off z without spin-orbit", {{"norbs = 2", "norbs = 1"}, {"znuc = 26", "znuc = 26\naxmag = 1,0,0"}},
         "Local magnetization axis array\ncan only be 0,0,1 if NORBS=1."},
        {"zero axis", {{"znuc = 26", "znuc = 26\naxmag = 0,0,0"}}, "not recognized or set to 0."},
        {"axis of two components", {{"znuc = 26", "znuc = 26\naxmag = 0,1"}},
         "|<CALC>:: # of \",\" mismatch in the   expression translated"},
        {"gaussian broadening at a temperature", {{"efermi = 0.25", "bzint = GAUS\ntemp = 0.001"}},
         "Terminated in <READINI>:\nFinite temperature calculation cannot be done\nwith gaussian broadening technique."},
        {"no znuc", {{"znuc = 26\n", ""}}, "Nuclear charge ZNUC cannot be found in\nINIFILE. Specify correct ZNUC for ISORT=1"},
        {"znuc beyond the elements", {{"znuc = 26", "znuc = 104.6"}}, "has no element"},
        {"znuc below the elements", {{"znuc = 26", "znuc = -0.6"}}, "ZNUC =    -0.60000 has no element"},
        {"more semicore states than the table", {{"<subsection=lmto>", "<subsection=semi>\nnsem = 37\n<subsection=lmto>"}},
         "# of semicore states NSEM = 37 in INIFILE\nlies outside 0 to 36."},
        {"lmaxb beyond the tables", {{"znuc = 26", "znuc = 26\nlmaxb = 3000"}}, "LMAXB = 3000 in "},
    };
    for (const auto& c : cases) {
        IniRun r;
        // Kept under its own name because it is both the input and the reference for the
        // comparison after the stop.
        const std::string before = patched(older_iron(), c.edits);
        const std::string text = read_older(r, before);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ":\n" << text;
        // An accepted read rewrites the file, so identical text shows that the stop came before
        // any rewriting.
        EXPECT_EQ(r.read_ini(), before) << c.what;
    }
}

// An atomic-data file with more levels than the level table holds: the
// older dialect stops as the newer one does, naming the data file.
TEST(OlderIniFile, DataFileWithMoreThan36LevelsStops) {
    std::string many;
    // 37 identical lines are one more than the 36 levels the table holds.
    for (int i = 0; i < 37; ++i) many += "1s        1 0 -1 0 0.0 -1.0\n";
    IniRun r;
    r.use_own_atomic_dir();
    r.write_lmt("b", zivazo::test::lmt_text("B", 2, "nsem = 0\n", "2 2 3 4 5", many));
    // Z = 5 is boron, so the read goes to the lmt.b written above instead of iron's data.
    const std::string before = patched(older_iron(), {{"znuc = 26", "znuc = 5"}});
    const std::string text = read_older(r, before);
    EXPECT_NE(text.find("more than 36 atomic levels"), std::string::npos) << text;
    EXPECT_NE(text.find("lmt.b"), std::string::npos) << text;
    // A fault found in the atomic data also has to stop the read before the INIFILE is rewritten.
    EXPECT_EQ(r.read_ini(), before);
}

// Iron with its 3p shell as semicore: 12 core (1s 2s 2p 3s), 6 semicore
// (3p) and 8 valence electrons make Z = 26.  With lmaxb 4 and lmaxt 6 the
// l-blocked tables hold sum_l (2l+1)^2 elements up to each bound.
TEST(OlderIniFile, IronCountsItsElectronsAndSizesItsTables) {
    IniRun r;
    // Naming 3p as semicore moves its 6 electrons out of the core. The bas line grows to five
    // entries, one for each l from 0 to the new lmaxb of 4.
    const std::string text =
        patched(older_iron(), {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-4.0,0.0)\n<subsection=lmto>"},
                               {"znuc = 26", "znuc = 26\nlmaxb = 4\nlmaxt = 6"},
                               {"bas(:) = 1 1 1", "bas(:) = 1 1 1 0 0"}});
    const std::string out = read_older(r, text);
    ASSERT_NE(out.find("no stop"), std::string::npos) << out;
    const zivazo::SortSettings& fe = r.ini.sorts[0];
    // Whole electron counts are exact in a double, so plain equality is enough here.
    EXPECT_EQ((std::array{fe.zcor, fe.zsem, fe.zval}), (std::array{12.0, 6.0, 8.0}));
    EXPECT_EQ(fe.zcor + fe.zsem + fe.zval, fe.znuc);
    // The cell has a single atom (natom = 1), so its totals equal those of the one sort.
    EXPECT_EQ((std::array{r.ini.zcor_cell, r.ini.zsem_cell, r.ini.zval_cell}), (std::array{12.0, 6.0, 8.0}));
    // Adds the block sizes term by term, independently of l_blocked_size: 1 + 9 + 25 + 49 + 81 =
    // 165 up to l = 4, and 121 + 169 more give 455 up to l = 6.
    auto squares = [](int L) {
        int n = 0;
        for (int l = 0; l <= L; ++l) n += (2 * l + 1) * (2 * l + 1);
        return n;
    };
    // Pins the helper to known numbers before it serves as the reference for the table sizes.
    EXPECT_EQ(squares(4), 165);
    EXPECT_EQ(squares(6), 455);
    EXPECT_EQ(r.ini.sizes.lmaxb_max, 4);
    // nblk_bas follows lmaxb (4) and nblk_max the larger lmaxt (6); swapping the two bounds would
    // show up here.
    EXPECT_EQ((std::array{r.ini.sizes.nblk_bas, r.ini.sizes.nblk_max}), (std::array{squares(4), squares(6)}));
    EXPECT_EQ((std::array{zivazo::l_blocked_size(4), zivazo::l_blocked_size(6)}), (std::array{165, 455}));
}

// The first read replaces requests with values and adds the labels; reading that result again must
// give the same text, or the file would drift with every run.
TEST(OlderIniFile, RewriteIsNormalisedOnceAndThenStable) {
    IniRun r;
    // "overwrite=false" keeps nothing from being rewritten in this dialect.
    const std::string text = patched(older_iron(), {{"TRACE=FALSE>", "TRACE=FALSE,OVERWRITE=FALSE>"},
                                                    {"lift = scf", "lift = ?"},
                                                    {"fulpot = plw", "fulpot = #"}});
    ASSERT_NE(read_older(r, text).find("no stop"), std::string::npos);
    const std::string once = r.read_ini();
    EXPECT_NE(once, text);
    EXPECT_NE(once.find("\nlift =SCF"), std::string::npos) << once;
    EXPECT_NE(once.find("! set: Struc  / Bands / SCF"), std::string::npos) << once;
    // Unlike "?", which is replaced by the chosen word, "#" stays in the file as written, although
    // the setting still gets the preset method 2 checked below.
    EXPECT_NE(once.find("\nfulpot = #"), std::string::npos) << once;
    EXPECT_NE(once.find("\n<section=ctrl>            ! CONTROL PARAMETERS:\n"), std::string::npos) << once;
    EXPECT_EQ(r.ini.lift, 3);
    EXPECT_EQ(r.ini.method, 2);

    ASSERT_NE(read_older(r, once).find("no stop"), std::string::npos);
    // Compared byte for byte, so labels added a second time or shifted spacing would fail.
    EXPECT_EQ(r.read_ini(), once);
}

// An item line of the listing: label from column 30, 40 wide.
std::string item(const std::string& key_value, const std::string& label) {
    std::string line = " " + key_value;
    // resize pads but also cuts: a key text over 28 characters, or a label over 40, would lose its
    // end. " FulPot=FTB" has 11 characters and gets 18 blanks, so the label starts at column 30
    // and the whole line is 69 wide, trailing blanks included.
    line.resize(29, ' ');
    std::string l = label;
    l.resize(40, ' ');
    return line + l;
}

// Matches a whole line, not a part of one. The newline put in front lets the first line of the
// text match; a last line without a closing newline does not.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Checks the listing from both sides: the older lines must appear exactly, and keys the older
// dialect lacks must be absent.
TEST(OlderIniFile, ListingUsesTheOlderLines) {
    IniRun r;
    ASSERT_NE(read_older(r, patched(older_iron(), {{"fulpot = plw", "fulpot = ftb"}})).find("no stop"),
              std::string::npos);
    // Drops whatever the read logged, so the text searched below comes from ECHO_INIFILE alone.
    r.log.clear();
    // Called without a namespace: the compiler finds it in zivazo through the types of its
    // arguments.
    ECHO_INIFILE(r.run, r.ini);
    const std::string text = r.log.str();
    const std::string present[] = {
        item("FulPot=FTB", "! set: ASA / PLW"),
        item("RadPot=RelaxP", "! set: Relax / RelaxP / Froze"),
        item("LGroup=Find", "! set: Find/Unit"),
        item("Admix1= 0.10000", "! initial mixing for density"),
        item("Adspin= 0.30000", "! initial mixing for magnetization"),
        item("EFermi= 0.25000", "! Approximate Fermi energy (Ry)"),
        item("Ndiv(:)=  8   8   8 ", "! Tetrahedron mesh"),
        item("Nfft(:)= ?", "! FFT mesh will be determined below"),
        item("KeyT  =On", "! Teilor key: On/Off"),
    };
    for (const auto& line : present) EXPECT_TRUE(has_line(text, line)) << "missing:\n[" << line << "]\n" << text;
    // Each key is searched with a newline and one blank ahead of it, as a listing line begins, so
    // the same letters inside a label do not count.
    for (const char* key : {" Method=", " LocPro=", " AdRest=", " AsRest=", " Chem  =", " Kfrm  =", " Fill  =",
                            " Dope  =", " NdivDir="})
        EXPECT_EQ(text.find(std::string("\n") + key), std::string::npos) << key << "\n" << text;
}

// Covers UPDATEINI on three files in turn: a modern one it fills in, a classic one it leaves as it
// is, and one without a header that it passes over.
TEST(OlderIniFile, UpdateLeavesClassicFilesAloneAndIgnoresOverwriteFalse) {
    IniRun r;
    const std::string asked =
        patched(older_iron(), {{"TRACE=FALSE>", "TRACE=FALSE,OVERWRITE=FALSE>"}, {"znuc = 26", "znuc = 26\nsmts = ?"}});
    ASSERT_NE(read_older(r, asked).find("no stop"), std::string::npos);
    // Set by hand in place of a calculated radius; UPDATEINI then writes it over the "?" with five
    // decimals, as 2.25000.
    r.ini.sorts[0].smts = 2.25;
    UPDATEINI(r.ini);
    EXPECT_NE(r.read_ini().find("\nsmts = 2.25000"), std::string::npos) << r.read_ini();

    // "input=classic" ahead of "input=modern": nothing changes, no stop.
    const std::string classic = "<FILE=INIFILE,INPUT=CLASSIC,INPUT=MODERN>\n<section=sort>\nsmts = ?\n";
    r.write_ini(classic);
    EXPECT_NE(r.stop_text([&] { UPDATEINI(r.ini); }).find("no stop"), std::string::npos);
    // r.ini still holds smts = 2.25 from above, so a value was at hand for the "?" and the file
    // was left alone because of its header.
    EXPECT_EQ(r.read_ini(), classic);
    r.write_ini("no header\n<section=sort>\nsmts = ?\n");
    // READINI stops on a header it does not recognise, while UPDATEINI in this dialect returns
    // quietly. This checks the absence of a stop, not the file's contents.
    EXPECT_NE(r.stop_text([&] { UPDATEINI(r.ini); }).find("no stop"), std::string::npos);
}

}  // namespace
}  // namespace devuzu6
