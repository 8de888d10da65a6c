// The older engine's STRFILE: the newer structure reader in the older dialect.

#include "older_dialect/older_strfile.h"

#include "ini_fixture.h"

#include <gtest/gtest.h>

namespace devuzu6 {
namespace {

using zivazo::StructureRecord;
using zivazo::test::IniRun;
using zivazo::test::patched;

// bcc with one atom; the translations are plain numbers.
std::string bcc_str() {
    // The tests below edit this text by fragment, for example "natom=1", "icalc=0" or "rsys=C\n",
    // so a changed spelling or line end here has to be carried into their edit lists.
    return "<FILE=STRFILE,INPUT=MODERN>\n"
           "<SECTION=HEDS>\n"
           "slabl=bcc Fe\n"
           "<SECTION=CTRS>\n"
           "natom=1\n"
           "icalc=0\n"
           "<SECTION=TRAN>\n"
           "-0.5  0.5  0.5\n"
           " 0.5 -0.5  0.5\n"
           " 0.5  0.5 -0.5\n"
           "<SECTION=BASS>\n"
           " 0.0  0.0  0.0\n"
           "<SECTION=SYMM>\n"
           "rsys=C\n";
}

class OlderStrFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings shared by the tests: one atom, which the natom=2 case exceeds, and a lattice
        // parameter of 5.42, from which the expected cell volume is computed.
        r.run.files.STR_PREFIX = zivazo::test::STAGED_ATOMIC_DIR + "/str.";
        r.ini.natom = 1;
        r.ini.par = 5.42;
    }
    std::string path() const { return r.run.project + ".str"; }
    // The text READSTR stops with, or "no stop".
    std::string read(const std::string& text) {
        IniRun::write_file(path(), text);
        // The tests compare the whole result with "no stop; log: ", so text after the colon fails
        // them just as a stop does.
        return r.stop_text([&] { READSTR(r.run, r.ini, str); });
    }
    IniRun r;
    StructureRecord str;
};

TEST_F(OlderStrFile, BccIsRecognisedAndTakesItsDefaultLines) {
    ASSERT_EQ(read(bcc_str()), "no stop; log: ");
    EXPECT_EQ(str.lattice_kind, 1);  // bcc
    EXPECT_GT(str.ndirs, 0);
    EXPECT_EQ(static_cast<int>(str.dirs.size()), str.ndirs);
    EXPECT_EQ(str.isys, 1);
    // Reciprocal of the bcc translations: rbas[i] . rlat[j] = delta_ij; cell
    // volume a^3 / 2.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(zivazo::dot(str.rbas[static_cast<std::size_t>(i)], str.rlat[static_cast<std::size_t>(j)]),
                        i == j ? 1.0 : 0.0, 1e-14);
    // The determinant of the three translations is 1/2 in units of a^3, so the expected volume is
    // 159.220088 / 2 = 79.610044.
    EXPECT_NEAR(str.volume, 5.42 * 5.42 * 5.42 / 2.0, 1e-10);
    // Without ibrz and a zone section the zone vectors are the reciprocal translations, compared
    // exactly and not within a tolerance.
    EXPECT_EQ(str.kbas, str.rlat);
}

// A dirs label record gives the characters in its columns 2 and 4, whatever
// else it holds: no "-" is needed, and one in a trailing comment counts for
// nothing.
TEST_F(OlderStrFile, LineLabelsAreColumnsTwoAndFour) {
    struct Case {
        const char* record;
        // The last record ends at column 2, so its end label is expected as a blank; the one
        // before it has a second "-" in the comment, which must not change the labels.
        char start, end;
    } cases[] = {{" G-X", 'G', 'X'}, {" G X", 'G', 'X'}, {" G-X   ! W-L", 'G', 'X'}, {" H", 'H', ' '}};
    for (const Case& c : cases) {
        // A fresh record per case keeps the labels of the case before from satisfying the checks.
        str = StructureRecord{};
        ASSERT_EQ(read(bcc_str() + "<SECTION=DIRS>\n 1\n" + c.record + "\n 0,0,0, 1,0,0\n"), "no stop; log: ") << c.record;
        ASSERT_EQ(str.ndirs, 1) << c.record;
        EXPECT_EQ(str.dirs[0].labels[0], c.start) << c.record;
        EXPECT_EQ(str.dirs[0].labels[1], c.end) << c.record;
    }
}

TEST_F(OlderStrFile, OlderRulesOfTheSystemLetterAndTheZone) {
    struct Case {
        const char* what;
        // Pairs of old and new text. The zone cases need two edits, one setting ibrz in CTRS and
        // one adding the ZONE section after rsys.
        std::initializer_list<std::pair<std::string, std::string>> edits;
        int isys;
        bool own_zone;
    } cases[] = {
        {"capital C", {}, 1, false},
        {"lower-case c names no system", {{"rsys=C", "rsys=c"}}, 0, false},
        {"H", {{"rsys=C", "rsys=Hex"}}, 2, false},
        {"ibrz 0 without a zone section", {{"icalc=0", "icalc=0\nibrz=0"}}, 1, false},
        {"ibrz 0 with a header-only zone", {{"icalc=0", "icalc=0\nibrz=0"}, {"rsys=C\n", "rsys=C\n<SECTION=ZONE>\n"}}, 1, false},
        {"ibrz 2 takes the zone section",
         {{"icalc=0", "icalc=0\nibrz=2"}, {"rsys=C\n", "rsys=C\n<SECTION=ZONE>\n1 0 0\n0 1 0\n0 0 1\n"}}, 1, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(read(patched(bcc_str(), c.edits)), "no stop; log: ") << c.what;
        EXPECT_EQ(str.isys, c.isys) << c.what;
        // The zone vectors are the file's own three rows just in the ibrz=2 case; in the others
        // they must equal the reciprocal translations, even where a ZONE header stands without
        // rows.
        if (c.own_zone)
            EXPECT_EQ(str.kbas, (std::array<zivazo::Vec3, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}})) << c.what;
        else
            EXPECT_EQ(str.kbas, str.rlat) << c.what;
    }
}

TEST_F(OlderStrFile, RefusedFilesStopAndStayAsTheyWere) {
    const struct {
        const char* what;
        std::initializer_list<std::pair<std::string, std::string>> edits;
        const char* expected;
    } cases[] = {
        // Record 1 is folded but not squeezed.
        {"blanks around the sign", {{"INPUT=MODERN", "INPUT = MODERN"}},
         "Terminated in <READSTR>:\nStructure file STRFILE is not recoginized.\nCheck its format."},
        {"more atoms than the settings", {{"natom=1", "natom=2"}}, "atoms of the main settings"},
        {"zero angle", {{"natom=1", "natom=1\nangleab=0"}}, "One of the angles determining the lattice is zero"},
        {"translation of two expressions", {{"icalc=0", "icalc=1"}, {"-0.5  0.5  0.5", "-0.5,0.5"}},
         "|<CALC>:: # of \",\" mismatch in the   expression translated"},
        {"two translations", {{" 0.5  0.5 -0.5\n", ""}}, "Section TRAN in STRFILE"},
        {"unknown key", {{"natom=1", "natom=1\nscale=2"}}, "<SECTION=CTRS>"},
    };
    for (const auto& c : cases) {
        const std::string text = patched(bcc_str(), c.edits);
        // The message on the right is evaluated on a failure alone; it reads again, which works
        // because read() writes the text to the file anew before READSTR runs.
        EXPECT_NE(read(text).find(c.expected), std::string::npos) << c.what << ":\n" << read(text);
        // A refused file must hold the very text written before the call: no comments aligned and
        // no defaults filled in.
        EXPECT_EQ(IniRun::read_file(path()), text) << c.what;
    }
}

TEST_F(OlderStrFile, RewriteIgnoresOverwriteFalseAndIsStable) {
    const std::string text = patched(bcc_str(), {{"INPUT=MODERN>", "INPUT=MODERN,OVERWRITE=FALSE>"},
                                                 {"natom=1", "natom=1\nbtoa=?"}});
    // The first read has to change the file in spite of OVERWRITE=FALSE, and to replace the "?" of
    // btoa, which comes back as 1.0.
    ASSERT_EQ(read(text), "no stop; log: ");
    const std::string once = IniRun::read_file(path());
    EXPECT_NE(once, text);
    EXPECT_NE(once.find("! b over a ratio"), std::string::npos) << once;
    EXPECT_NE(once.find("! STRUCTURE TITLE:"), std::string::npos) << once;
    EXPECT_EQ(str.btoa, 1.0);
    // Reading the rewritten file must reproduce it byte for byte; otherwise the file would go on
    // changing from run to run.
    ASSERT_EQ(read(once), "no stop; log: ");
    EXPECT_EQ(IniRun::read_file(path()), once);
}

}  // namespace
}  // namespace devuzu6
