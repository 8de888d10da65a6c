// READSTR: the example structures, the numerical identities of the
// reciprocal lattice and cell volume, the rewrite, and every stop a bad file
// can cause.

#include "structure/read_str.h"
#include "structure_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace zivazo {
namespace {

using testing::capture;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

// The tests hand their text to read_structure, which stores it as the project's str file and runs
// READSTR with the given atom count and lattice parameter. They can then check both the filled
// record and the file left on disk.
class ReadStr : public testing::ProjectFolder {};

// A small file; `ctrs`, `tran`, `bass` and `extra` replace their sections.
std::string structure(const std::string& ctrs = "  natom=1\n",
                      const std::string& tran = "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n",
                      const std::string& bass = "  0, 0, 0\n", const std::string& extra = "") {
    // The defaults describe an fcc cell with one atom at the origin. Whatever is passed as `extra`
    // follows the BASS records directly, so it has to bring its own section headers.
    return "<FILE=STRFILE,INPUT=MODERN>\n <SECTION=CTRS>\n" + ctrs + " <SECTION=TRAN>\n" + tran +
           " <SECTION=BASS>\n" + bass + extra;
}

// Checks that each translation times its own reciprocal vector gives 1 and times the others gives
// 0. The reciprocal vectors therefore carry no factor of 2 pi.
void expect_reciprocal(const StructureRecord& s) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(dot(s.rbas[static_cast<std::size_t>(i)], s.rlat[static_cast<std::size_t>(j)]), i == j ? 1.0 : 0.0, 1e-12)
                << "a" << i + 1 << ".g" << j + 1;
}

// The tolerance is absolute and applies to each component. Tests that use rounded numbers from a
// file pass a wider one.
void expect_vec(const Vec3& v, const Vec3& want, double tol = 1e-12) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(v[k], want[k], tol) << "component " << k + 1;
}

// ---- the four examples ----------------------------------------------------

struct ExampleCase {
    // Serves as folder, file name and test name alike: "cu" stands for cu/cu.str.
    const char* name;
    int natom;
    int kind;  // 4 fcc, 1 bcc, 10 hcp
    int ndirs;
    int isys;
    // The lattice parameter a. The translations are in units of a, so it enters the volume as its
    // third power.
    double par;
    // cell volume from the textbook formula, given a and c/a
    double (*volume)(double a, double ctoa);
};

// A separate fixture, because a parameterised test needs WithParamInterface in addition to the
// project folder.
class Examples : public testing::ProjectFolder, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(Examples, ReadRewriteAndIdentities) {
    const auto& c = GetParam();
    const std::string shipped = read_file(std::string(SORVANE_EXAMPLES_DIR) + c.name + "/" + c.name + ".str");
    ASSERT_FALSE(shipped.empty());
    StructureRecord s;
    // The first pass reads the shipped text and writes the file back. The checks on the file
    // further down depend on that write-back.
    Outcome first = read_structure(shipped, s, c.natom, c.par);
    ASSERT_FALSE(first.stopped) << first.printed << first.message;

    EXPECT_EQ(s.natom, c.natom);
    EXPECT_EQ(s.lattice_kind, c.kind);
    EXPECT_EQ(s.ndirs, c.ndirs);
    // Count and list are stored separately and have to agree, since the echo of the structure goes
    // by the count.
    EXPECT_EQ(static_cast<int>(s.dirs.size()), c.ndirs);
    EXPECT_EQ(s.isys, c.isys);
    expect_reciprocal(s);
    // The tolerance grows with the volume. Copper gives 6.822 cubed over 4, about 79.4, where a
    // fixed limit of 1e-12 would be close to the rounding error of the numbers themselves.
    EXPECT_NEAR(s.volume, c.volume(c.par, s.ctoa), 1e-10 * s.volume);
    // These files give no zone cell of their own, so the reciprocal vectors are copied and can be
    // compared exactly.
    EXPECT_EQ(s.kbas, s.rlat);

    // The shipped file is already in the normalised form, and a second
    // rewrite changes nothing.
    const std::string once = read_file(file("str"));
    EXPECT_EQ(once, shipped);
    // READSTR is called directly on the file already rewritten. Using read_structure would store
    // the shipped text again and prove nothing about a second rewrite.
    Outcome second = capture([&] { READSTR(files(), StructureSettings{c.natom, c.par}, s); });
    ASSERT_FALSE(second.stopped) << second.printed;
    EXPECT_EQ(read_file(file("str")), once);
}

// Each formula is the cube of a divided by the lattice points in the cubic cell, 4 for fcc and 2
// for bcc. For the hexagonal cell it is the base area, sqrt(3)/2 times a squared, times the height
// ctoa times a. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Shipped, Examples,
    ::testing::Values(
        ExampleCase{"cu", 1, 4, 5, 1, 6.822, [](double a, double) { return a * a * a / 4.0; }},
        ExampleCase{"fe", 1, 1, 4, 1, 5.42, [](double a, double) { return a * a * a / 2.0; }},
        ExampleCase{"si", 2, 4, 3, 1, 10.26, [](double a, double) { return a * a * a / 4.0; }},
        ExampleCase{"co", 2, 10, 7, 2, 4.739,
                    [](double a, double ctoa) { return std::sqrt(3.0) / 2.0 * a * a * (ctoa * a); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadStr, HcpPositionsAndDefaultLinesFollowTheRatio) {
    StructureRecord s;
    const std::string shipped = read_file(std::string(SORVANE_EXAMPLES_DIR) + "co/co.str");
    ASSERT_FALSE(read_structure(shipped, s, 2).stopped);
    // Has to equal the ratio written in co.str. The second atom is then expected at a height of
    // 1.623 / 2 = 0.8115, and 1/sqrt(3) is about 0.5774.
    const double c = 1.623;
    // The second atom sits above the centre of a triangle of the first, at c/2.
    expect_vec(s.atpos[1], {0.0, 1.0 / std::sqrt(3.0), c / 2.0}, 1e-9);
    // A is half the third reciprocal vector, M half the first.
    ASSERT_EQ(s.dirs.size(), 7u);
    // The index relies on the order of the lines in the hcp reference: G-M comes first and G-A
    // fourth.
    EXPECT_EQ(s.dirs[3].labels, (std::array<char, 2>{'G', 'A'}));
    // Comparing with rlat instead of a fixed number shows that the default lines are adapted to
    // the c/a of this structure.
    expect_vec(s.dirs[3].points[1], {0.0, 0.0, s.rlat[2][2] / 2.0}, 1e-9);
    EXPECT_EQ(s.dirs[0].labels, (std::array<char, 2>{'G', 'M'}));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(s.dirs[0].points[1][k], s.rlat[0][k] / 2.0, 1e-9);
}

// ---- behaviour ----------------------------------------------------------

TEST_F(ReadStr, DefaultsWithoutCtrsAndUpperCaseReadAlike) {
    StructureRecord lower, upper;
    // The reference for the comparison: two atoms, with small letters and no blanks around the
    // equals sign.
    ASSERT_FALSE(read_structure(structure("  natom=2\n", "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n",
                                          "  0, 0, 0\n  1/4, 1/4, 1/4\n"),
                                lower, 2)
                     .stopped);
    // Item names may have capitals and blanks around "=", as in "nAtom = 2". The first record is
    // not so free: "INPUT = MODERN" is among the refused files.
    const std::string caps =
        "<FILE=STRFILE,INPUT=MODERN>\n <SECTION=CTRS>\n  nAtom = 2\n <SECTION=TRAN>\n"
        "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n <SECTION=BASS>\n  0, 0, 0\n  1/4, 1/4, 1/4\n";
    Outcome o = read_structure(caps, upper, 2);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(upper.natom, 2);
    EXPECT_EQ(upper.atpos, lower.atpos);
    EXPECT_EQ(upper.rlat, lower.rlat);

    // Without ctrs: the settings' atom count and the built-in defaults.
    StructureRecord bare;
    ASSERT_FALSE(read_structure("<FILE=STRFILE,INPUT=MODERN>\n <SECTION=TRAN>\n  1,0,0\n  0,1,0\n  0,0,1\n"
                                " <SECTION=BASS>\n  0,0,0\n  1/2,1/2,1/2\n",
                                bare, 2)
                     .stopped);
    // The file has no CTRS section, so the count comes from the settings, passed as the last
    // argument of read_structure.
    EXPECT_EQ(bare.natom, 2);
    EXPECT_EQ(bare.btoa, 1.0);
    EXPECT_EQ(bare.ctoa, 1.0);
    EXPECT_EQ(bare.istrn, 1);
    EXPECT_EQ(bare.nvecs, 500);
    EXPECT_EQ(bare.evald, 1.0);
    EXPECT_EQ(bare.isys, 0);
    // Five letters and 59 blanks keep the title at its fixed length of 64.
    EXPECT_EQ(bare.slabl, "struc" + std::string(59, ' '));
    EXPECT_EQ(bare.kovfile, project() + ".kov");
    // Without a STRN section the strain is the identity, so the translations below come back
    // exactly as written.
    EXPECT_EQ(bare.strn, IDENTITY3);
    EXPECT_EQ(bare.rbas, (std::array<Vec3, 3>{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}));
    EXPECT_EQ(bare.kbas, bare.rlat);
    EXPECT_EQ(bare.lattice_kind, 7);  // simple cubic
    // There is no DIRS section either. The lattice is recognised as kind 7 and its reference
    // supplies the five lines.
    EXPECT_EQ(bare.ndirs, 5);
}

TEST_F(ReadStr, AnglesBuildTheTranslations) {
    StructureRecord s;
    // A hexagonal cell from lengths and angles; the first 20 characters of
    // an angle count, so the last digit of the factor is cut off.
    Outcome o = read_structure(
        structure("  natom=1; iang=1; ctoa=1.6\n  angleab=(2*pi/3)*1.0000000002\n",
                  "  1, 0, 0\n  0, 1, 0\n  0, 0, 1\n"),
        s, 1);
    ASSERT_FALSE(o.stopped) << o.printed;
    expect_vec(s.rbas[0], {1.0, 0.0, 0.0});
    // An angle of 2 pi/3 has cosine -1/2 and sine sqrt(3)/2. If the cut-off digit counted, the
    // angle would grow by about 4e-10, which is far more than the tolerance of 1e-12 allows.
    expect_vec(s.rbas[1], {-0.5, std::sqrt(3.0) / 2.0, 0.0}, 1e-12);
    // The ratio is applied to the translations built from the angles as well: 1 becomes 1.6.
    expect_vec(s.rbas[2], {0.0, 0.0, 1.6}, 1e-12);
    EXPECT_EQ(s.lattice_kind, 10);
    EXPECT_NEAR(s.volume, std::sqrt(3.0) / 2.0 * 1.6, 1e-12);
}

// Translations built from lengths and angles have those lengths and angles,
// and the cell volume of the textbook formula
// V = abc sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma).
TEST_F(ReadStr, AnglesOfATriclinicCell) {
    struct Case {
        // The lengths of the three translations. The file gives them as a diagonal matrix, and the
        // angles decide the directions.
        double L1, L2, L3;
        const char *ab, *bc, *ca;  // gamma, alpha, beta as the file writes them
        double gamma, alpha, beta;
    };
    const double pi = std::numbers::pi;
    // In degrees the first cell has 99, 72 and 108, so no two angles are equal and swapping them
    // would be noticed. The other two cells are special cases with equal or right angles.
    const Case cases[] = {
        {1.0, 1.3, 1.7, "pi*0.55", "pi*0.4", "pi*0.6", pi * 0.55, pi * 0.4, pi * 0.6},
        {2.0, 2.0, 2.0, "pi/3", "pi/3", "pi/3", pi / 3, pi / 3, pi / 3},  // rhombohedral
        {1.0, 0.8, 1.5, "pi/2", "pi/2", "pi*0.7", pi / 2, pi / 2, pi * 0.7},  // monoclinic
    };
    for (const auto& c : cases) {
        StructureRecord s;
        const std::string ctrs = "  natom=1; iang=1\n  angleab=" + std::string(c.ab) + "; anglebc=" + c.bc +
                                 "; angleca=" + c.ca + "\n";
        // to_string writes six decimals, which is enough for these lengths: 1.3 becomes 1.300000.
        const std::string tran = "  " + std::to_string(c.L1) + ",0,0\n  0," + std::to_string(c.L2) + ",0\n  0,0," +
                                 std::to_string(c.L3) + "\n";
        Outcome o = read_structure(structure(ctrs, tran), s, 1);
        ASSERT_FALSE(o.stopped) << c.ab << o.printed;
        // The third vector is called cv because c is already the case.
        const auto& [a, b, cv] = s.rbas;
        const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(cv, cv));
        EXPECT_NEAR(la, c.L1, 1e-12);
        EXPECT_NEAR(lb, c.L2, 1e-12);
        EXPECT_NEAR(lc, c.L3, 1e-12);
        // The cosine of the angle between two vectors is their product over both lengths. This
        // checks the built cell without assuming how it is turned in space.
        EXPECT_NEAR(dot(a, b) / (la * lb), std::cos(c.gamma), 1e-12) << c.ab;
        EXPECT_NEAR(dot(b, cv) / (lb * lc), std::cos(c.alpha), 1e-12) << c.bc;
        EXPECT_NEAR(dot(cv, a) / (lc * la), std::cos(c.beta), 1e-12) << c.ca;
        const double ca = std::cos(c.alpha), cb = std::cos(c.beta), cg = std::cos(c.gamma);
        // For the rhombohedral case all cosines are 1/2, so the root is sqrt(1 - 3/4 + 1/4) and
        // the volume is 8 times 0.7071, about 5.657.
        EXPECT_NEAR(s.volume, c.L1 * c.L2 * c.L3 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg), 1e-12);
        expect_reciprocal(s);
    }
}

TEST_F(ReadStr, PlainNumbersCoefficientsAndRatios) {
    StructureRecord s;
    // icalc=0: three free-form numbers, the comment ignored; icrd=0 with
    // b/a = 2 stretches a coefficient position like the translations.
    Outcome o = read_structure(structure("  natom=1; icalc=0; icrd=0; btoa=2; ctoa=3\n",
                                         "  1.0 0.0 0.0 ! a\n  0.0 1.0 0.0 ! b\n  0.0 0.0 1.0 ! c\n",
                                         "  0.0 1.0 0.0\n"),
                               s, 1);
    ASSERT_FALSE(o.stopped) << o.printed;
    // The coefficient 1 along b is multiplied by b/a = 2. The translation gets the same factor, so
    // the atom still sits one full translation away.
    expect_vec(s.atpos[0], {0.0, 2.0, 0.0});
    expect_vec(s.rbas[1], {0.0, 2.0, 0.0});
    // The reciprocal vector shrinks as the translation grows: 1/2 = 0.5.
    expect_vec(s.rlat[1], {0.0, 0.5, 0.0});
    // Simple orthorhombic: both ratios differ from 1 and are compared at the
    // reference's.
    EXPECT_EQ(s.lattice_kind, 9);
}

TEST_F(ReadStr, StrainZoneAndDisplacements) {
    StructureRecord s;
    // The sections work together: the displacement moves the atom, the strain then acts on the
    // lattice and the atom, and the zone has to follow the strained lattice.
    const std::string extra =
        " <SECTION=DIST>\n  0.1, 0, 0\n"
        " <SECTION=STRN>\n  1.1, 0, 0\n  0, 1, 0\n  0, 0, 1\n"
        " <SECTION=ZONE>\n  1, 0, 0\n  0, 1, 0\n  0, 0, 1\n";
    // With ibrz=0 the file itself must give the zone cell; the same setting without a ZONE section
    // is one of the stops below.
    Outcome o = read_structure(structure("  natom=1; ibrz=0\n", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1\n",
                                         "  0.5, 0, 0\n", extra),
                               s, 1);
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(s.zonemode, 1);
    expect_vec(s.rbas[0], {1.1, 0.0, 0.0});
    // The undisplaced position is strained as well: 0.5 times 1.1 is 0.55.
    expect_vec(s.basis[0], {0.55, 0.0, 0.0});
    // The displacement is added before the strain acts: (0.5 + 0.1) times 1.1 is 0.66. In the
    // other order the result would be 0.65.
    expect_vec(s.atpos[0], {0.66, 0.0, 0.0}, 1e-12);
    // The zone is carried by the transpose of the inverse strain: it stays
    // the reciprocal cell of the strained lattice.
    expect_vec(s.kbas[0], {1.0 / 1.1, 0.0, 0.0}, 1e-12);
    expect_vec(s.rlat[0], {1.0 / 1.1, 0.0, 0.0}, 1e-12);
    expect_reciprocal(s);
}

TEST_F(ReadStr, LeftHandedTranslationsGiveAPositiveVolume) {
    StructureRecord s;
    // The first two vectors are swapped, so the determinant is -2. The lattice parameter is 2 here
    // and brings a factor of 8, which makes the volume 16 once the sign is dropped.
    ASSERT_FALSE(read_structure(structure("  natom=1\n", "  0, 1, 0\n  1, 0, 0\n  0, 0, 2\n"), s, 1, 2.0).stopped);
    EXPECT_NEAR(s.volume, 16.0, 1e-12);
    // The reciprocal vectors need the determinant with its sign. Dividing by the positive volume
    // would turn them round, and the products would be -1.
    expect_reciprocal(s);
}

TEST_F(ReadStr, SymmetryItems) {
    struct Case {
        std::string symm;
        int isys;
        std::string kov;  // "" for the default name
    };
    // Capitals do not matter, and "Hex" is taken like the letter H. Blanks are removed from the
    // file name, so "my group.kov" becomes "mygroup.kov". Without a name, the default built from
    // the project is used.
    const Case cases[] = {
        {"  rsys=Hex\n", 2, ""},
        {"  rsys=c\n", 1, ""},
        {"  rsys=none\n", 0, ""},
        {"  rsys=A; kovfile=my group.kov\n", 3, "mygroup.kov"},
        {"  rsys=a\n", 3, ""},
    };
    for (const auto& c : cases) {
        StructureRecord s;
        Outcome o = read_structure(structure("  natom=1\n", "  1,0,0\n  0,1,0\n  0,0,1\n", "  0,0,0\n",
                                             " <SECTION=SYMM>\n" + c.symm),
                                   s, 1);
        ASSERT_FALSE(o.stopped) << c.symm << o.printed;
        EXPECT_EQ(s.isys, c.isys) << c.symm;
        // The default name is set whether or not the group comes from a file, so rows with isys 0,
        // 1 and 2 have it too.
        EXPECT_EQ(s.kovfile, c.kov.empty() ? project() + ".kov" : c.kov) << c.symm;
    }
}

TEST_F(ReadStr, LinesFromTheFileOrFromTheLatticeKind) {
    StructureRecord s;
    // After the count, each line takes two records: the labels around a "-", then six numbers for
    // the start and end points.
    const std::string dirs = " <SECTION=DIRS>\n  2\n  W-L\n  1/2,1,0, 1/2,1/2,1/2\n  G - X ! - in a comment? no\n  0,0,0,0,1,0\n";
    Outcome o = read_structure(structure("  natom=1\n", "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n",
                                         "  0,0,0\n", dirs),
                               s, 1);
    ASSERT_FALSE(o.stopped) << o.printed;
    // An ASSERT, because the checks below index both lines.
    ASSERT_EQ(s.ndirs, 2);
    EXPECT_EQ(s.dirs[0].labels, (std::array<char, 2>{'W', 'L'}));
    expect_vec(s.dirs[0].points[0], {0.5, 1.0, 0.0});
    // The last "-" of the record separates: here the one inside the comment.
    EXPECT_EQ(s.dirs[1].labels, (std::array<char, 2>{' ', ' '}));

    // A lattice of no known kind gets no lines.
    StructureRecord odd;
    // The second vector leans by 0.3 and matches no reference. The file is still valid: the run
    // goes on with kind 0 and an empty list.
    ASSERT_FALSE(read_structure(structure("  natom=1\n", "  1, 0, 0\n  0.3, 1, 0\n  0, 0, 1\n"), odd, 1).stopped);
    EXPECT_EQ(odd.lattice_kind, 0);
    EXPECT_EQ(odd.ndirs, 0);
    EXPECT_TRUE(odd.dirs.empty());
}

TEST_F(ReadStr, OverwriteSwitch) {
    // "overwrite = false" with blanks still switches the write-back off.
    const std::string text = "<FILE=STRFILE, input=modern, overwrite = false>\n <section=tran>\n"
                             "  1,0,0\n  0,1,0\n  0,0,1\n <section=bass>\n  0,0,0\n";
    StructureRecord s;
    ASSERT_FALSE(read_structure(text, s, 1).stopped);
    // The small letters of the headers remain, so the file was not touched although it was read
    // without an error.
    EXPECT_EQ(read_file(file("str")), text);

    // Without the switch the headers get their labels and the items theirs.
    const std::string plain = "<FILE=STRFILE,INPUT=MODERN>\n <section=ctrs> old label\n  natom=1\n <section=tran>\n"
                              "  1,0,0\n  0,1,0\n  0,0,1\n <section=bass>\n  0,0,0\n";
    ASSERT_FALSE(read_structure(plain, s, 1).stopped);
    const std::string out = read_file(file("str"));
    // The text after a section header is not kept as a comment. The rewrite replaces it with the
    // fixed label.
    EXPECT_EQ(out.find("old label"), std::string::npos);
    EXPECT_NE(out.find("! CONTROL STRUCTURE:"), std::string::npos);
    EXPECT_NE(out.find("! # of atoms"), std::string::npos);
    EXPECT_NE(out.find("! PRIMITIVE TRANSLATIONS:"), std::string::npos);
    // The new contents replaced the old file; nothing else is left beside it.
    int entries = 0;
    // Counts what is in the project folder. One entry means that the rewrite left no temporary or
    // backup file next to the str file.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

// ---- stops ----------------------------------------------------------------

struct StopCase {
    const char* what;
    std::string text;
    std::string expect;  // a line that the printed text or the message holds
};

TEST_F(ReadStr, EveryBadFileStopsWithItsMessageAndIsLeftAlone) {
    // A valid set of translations for the rows whose error lies elsewhere, so each file has only
    // its intended fault.
    const std::string fcc = "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n";
    // Some rows need a little arithmetic. In the singular strain and the flat cell the third row
    // is the sum of the first two, so the determinant is 0. Angles of 30, 90 and 30 degrees close
    // no cell, as 90 is more than 30 + 30. Two announced lines need four records, but only two
    // follow. The zero angle is refused even though iang is not set.
    const StopCase cases[] = {
        {"no input=modern", "<FILE=STRFILE>\n", "<STRFILE> format not recognized!"},
        {"blanks around =", "<FILE=STRFILE,INPUT = MODERN>\n", "<STRFILE> format not recognized!"},
        {"empty file", "", "<STRFILE> format not recognized!"},
        {"zero angle", structure("  natom=1; anglebc=0*pi\n", fcc), "One of the angles determining the lattice is zero"},
        {"tran with 5 records", structure("  natom=1\n", fcc + "\n"), "cannot be found. It should be present"},
        {"tran absent", "<FILE=STRFILE,INPUT=MODERN>\n <SECTION=BASS>\n  0,0,0\n", "and describe primitive translations."},
        {"bass short", structure("  natom=2\n", fcc, "  0,0,0\n"), "and describe basis atoms in the cell."},
        {"singular strain", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=STRN>\n  1,0,0\n  0,1,0\n  1,1,0\n"),
         "Its determinant is equal to zero."},
        {"zone missing", structure("  natom=1; ibrz=0\n", fcc), "<READSTR> :: ZONE SETTINGS NOT FOUND"},
        {"label without -", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=DIRS>\n  1\n  G X\n  0,0,0,0,1,0\n"),
         "<READSTR>:: Error in Reading DIRS"},
        {"unknown key", structure("  natom=1; colour=red\n", fcc), "<READ_ERRR>: Syntax error in input FILE:"},
        {"key without =", structure("  natom 1\n", fcc), "follow the correct format. No sign =!"},
        {"comma count", structure("  natom=1\n", "  0, 1/2 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n"),
         "<CALC>:: # of \",\" mismatch in the expression"},
        {"plain numbers missing", structure("  natom=1; icalc=0\n", "  0 0.5\n  0.5 0 0.5\n  0.5 0.5 0\n"),
         "does not hold 3 numbers."},
        {"kovfile too far right", structure("  natom=1\n", fcc, "  0,0,0\n",
                                            " <SECTION=SYMM>\n  rsys=a;                kovfile=x\n"),
         "Character string to be read by this subroutine"},
        {"kovfile beside cubic", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=SYMM>\n  rsys=c; kovfile=x\n"),
         "<SECTION=SYMM>"},
        // mended: these gave NaN or read outside the file
        {"impossible angles", structure("  natom=1; iang=1; angleab=pi/6; anglebc=pi/2; angleca=pi/6\n",
                                        "  1,0,0\n  0,1,0\n  0,0,1\n"),
         "gives angles that no cell can have: the third translation"},
        {"b/a zero", structure("  natom=1; btoa=0\n", fcc), "gives b over a (btoa) equal to zero."},
        {"c/a zero", structure("  natom=1; ctoa=0.0\n", fcc), "gives c over a (ctoa) equal to zero."},
        {"natom above settings", structure("  natom=5\n", fcc), "gives natom= 5; it must lie between 0 and the"},
        {"natom negative", structure("  natom=-1\n", fcc), "gives natom= -1; it must lie between 0 and the"},
        {"nvecs past the memory", structure("  natom=1; nvecs=1000000000\n", fcc), "nvecs = 1000000000 in STRFILE "},
        {"flat cell", structure("  natom=1\n", "  1,0,0\n  0,1,0\n  1,1,0\n"), "The cell volume is zero."},
        {"dirs short", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=DIRS>\n  2\n  G-X\n  0,0,0,0,1,0\n"),
         "announces 2 lines but holds only 2 records after the count;"},
        {"dirs count unreadable", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=DIRS>\n  many\n  G-X\n"),
         "does not give the number of lines (an integer, 0 or more)."},
        {"dist short", structure("  natom=2\n", fcc, "  0,0,0\n  1/4,1/4,1/4\n", " <SECTION=DIST>\n  0,0,0\n"),
         "displacement for each of the 2 atoms."},
        {"strn short", structure("  natom=1\n", fcc, "  0,0,0\n", " <SECTION=STRN>\n  1,0,0\n"),
         "the three rows of the strain matrix."},
        {"zone short", structure("  natom=1; ibrz=0\n", fcc, "  0,0,0\n", " <SECTION=ZONE>\n  1,0,0\n  0,1,0\n"),
         "the three vectors of the Brillouin-zone cell."},
    };
    for (const auto& c : cases) {
        StructureRecord s;
        // The settings allow four atoms. Rows with natom of 1 or 2 therefore get past the count
        // check and reach their own error, while natom=5 is refused by it.
        Outcome o = read_structure(c.text, s, 4);
        EXPECT_TRUE(o.stopped) << c.what;
        // The expected text may sit in either place: somewhere in the printed report, or as the
        // complete message of the stop.
        EXPECT_TRUE(o.printed.find(c.expect) != std::string::npos || o.message == c.expect)
            << c.what << "\nprinted:\n" << o.printed << "message: " << o.message;
        // A stop has to come before the write-back, whatever the error. Otherwise the user's file
        // could be lost or half rewritten.
        EXPECT_EQ(read_file(file("str")), c.text) << c.what << ": the file must stay as it was";
    }
}

TEST_F(ReadStr, FileNamedAndPresent) {
    StructureFiles f = files();
    // No file has been written in this test, yet the first complaint is about the missing
    // identifier. INPINFO is therefore checked before the file is looked for.
    f.INPINFO = "ini+flo";
    StructureRecord s;
    Outcome o = capture([&] { READSTR(f, StructureSettings{1, 1.0}, s); });
    EXPECT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("STRFILE identificator << str >>\nis not found in INPINFO string."), std::string::npos)
        << o.printed;

    // files() gives the usual settings with "str" named, so the run gets past the identifier and
    // stops at the missing file.
    o = capture([&] { READSTR(files(), StructureSettings{1, 1.0}, s); });
    EXPECT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("Input data file STRFILE " + project() + ".str\ncannot be found. Check for its existence\n"
                             "and/or correct path."),
              std::string::npos)
        << o.printed;
}

}  // namespace
}  // namespace zivazo
