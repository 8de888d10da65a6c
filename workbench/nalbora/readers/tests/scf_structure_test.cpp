/*
 * Writes small density, potential and orbital files into a temporary directory, reads them back
 * through VIZ_SCFDIMS, VIZ_SCFSTRU and VIZ_ATMDATA, and compares the outputs with the Crystal the
 * text was made from. Structure and AtmRead hold the caller's arrays, sized by the test and not by
 * the file, so a test can also offer too little room. Many outputs start at -1 or 'x', so an entry
 * the reader never wrote shows up in a comparison. Refused input is judged by the error flag and
 * by the cleared arrays, and for the structure reader also by the reason text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/scf_structure.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// error starts at -1, a value the tests never expect, so both 0 (read) and 1 (refused) must come
// from the call itself.
struct Structure {
    int natom = -1, nsort = -1, nspin = -1, nblock = -1;
    std::vector<int> sorts;
    std::vector<double> charges, ratios{-1, -1}, radii;
    std::string labels;
    int error = -1;
    std::string why;

    // A label takes ten characters per atom; the 'x' fill lets a test tell blanks written by the
    // reader from characters it left alone.
    explicit Structure(std::size_t atoms, std::size_t nsorts)
        : sorts(atoms, -1), charges(nsorts, -1), radii(nsorts, -1), labels(10 * atoms, 'x') {}

    void read(const std::string& path) {
        VIZ_SCFSTRU(natom, nsort, nspin, nblock, sorts, charges, ratios, radii, labels, error, path, &why);
    }
};

// The sort pointers count from 1 and alternate, so confusing the order of atoms with the order of
// sorts changes the result: atom 2 points to sort 1 with charge 26 and radius 2.4, atoms 1 and 3
// to sort 2 with 8 and 1.7.
Crystal two_sort_crystal() {
    Crystal c = fcc_copper();
    c.natom = 3;
    c.nsort = 2;
    c.nspin = 2;
    c.nblock = 2;
    c.sorts = {2, 1, 2};
    c.positions = {0, 0, 0, 0.25, 0.25, 0.25, 0.5, 0.5, 0.5};
    c.charges = {26, 8};
    c.radii = {2.4, 1.7};
    c.ratios = {1.0, 1.633};
    return c;
}

TEST(ScfStructure, ReadsTheStructureOfADensityFileWithAControlSection) {
    const Crystal c = two_sort_crystal();
    TempDir dir;
    const std::string path = dir.file("FeO.scf");
    // The control section of a version-2 file is skipped whole; item 3 may be
    // spread over any number of lines.
    write_text(path, "<FILE=SCFFILE,INPUT=MODERN,VERSION=2>\n<SECTION=CTRL>\n natom = 99\n<SECTION=DATA>\n" +
                         structure_items(c, 4) + "(1.0,2.0) further items\n");
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = -1;
    VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path);
    ASSERT_EQ(error, 0);
    // A reader that took its counts from the control section would report 99 atoms here instead of
    // 3.
    EXPECT_EQ((std::vector<int>{natom, nsort, nspin, nblock}), (std::vector<int>{3, 2, 2, 2}));

    Structure s(3, 2);
    s.read(path);
    ASSERT_EQ(s.error, 0) << s.why;
    EXPECT_EQ(s.sorts, c.sorts);
    EXPECT_EQ(s.charges, c.charges);
    EXPECT_EQ(s.radii, c.radii);
    EXPECT_EQ(s.ratios, c.ratios);
    // The text written above carries no names, so the labels come back as blanks, ten for each of
    // the three atoms.
    EXPECT_EQ(s.labels, std::string(30, ' '));
}

// Here the structure follows the header line directly, with no section lines between them.
TEST(ScfStructure, PotentialFileIsReadFromItsSecondLine) {
    const Crystal c = fcc_copper();
    TempDir dir;
    const std::string path = dir.file("Cu.pot");
    write_text(path, "<FILE=POTFILE,INPUT=MODERN>\n" + structure_items(c));
    Structure s(1, 1);
    s.read(path);
    ASSERT_EQ(s.error, 0) << s.why;
    EXPECT_EQ(s.charges, std::vector<double>{29});
    EXPECT_EQ(s.radii, std::vector<double>{2.6});
}

// Damaged copies and callers' arrays that are too small: the error flag is
// set, the reason names the file, and the outputs hold their preset values.
TEST(ScfStructure, RefusesDamagedFilesAndTooSmallArrays) {
    // This text starts with item 1 and has no header line, and neither have the short texts below;
    // the reader must get as far as the counts in them to give the expected reasons.
    const std::string good = structure_items(two_sort_crystal());
    // atoms sizes the caller's arrays, and reason is a fragment the message must contain, so a
    // case refused on other grounds than the intended one still fails.
    struct Case {
        const char* name;
        std::string text;
        std::size_t atoms;
        const char* reason;
    };
    // The first case has intact text with three atoms but room for two. In the second, pointer 3
    // stands in second place while the file has two sorts, hence atom 2. In the last, the sort
    // pointers 2 1 2 share the line of the four counts; they are not picked up from there, and the
    // file ends before item 2.
    const Case cases[] = {
        {"too small arrays", good, 2, "allocated"},
        {"sort pointer beyond the sort count", " 3 2 2 2\n 2 3 2\n", 3, "sort of atom 2"},
        {"spin count 3", " 3 2 3 2\n", 3, "spin count"},
        {"negative atom count", " -3 2 2 2\n", 3, "atom count"},
        {"structure cut short", good.substr(0, good.size() / 2) + "\n", 3, "end before"},
        {"text in the structure", " 3 2 2 2\n 2 1 2\n 0 0.5 abc\n", 3, "translation vectors"},
        {"item 2 must begin on the line after item 1", " 3 2 2 2 2 1 2\n", 3, "end before"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.scf");
        write_text(path, c.text);
        Structure s(c.atoms, 2);
        s.read(path);
        EXPECT_EQ(s.error, 1);
        EXPECT_NE(s.why.find(c.reason), std::string::npos) << s.why;
        EXPECT_NE(s.why.find(path), std::string::npos) << s.why;
        // Refused outputs hold 0, not the -1 set by the constructor, over the full size of the
        // caller's array: two zeros in the case with too little room, three in the others.
        EXPECT_EQ(s.sorts, std::vector<int>(c.atoms, 0));
        EXPECT_EQ(s.labels, std::string(10 * c.atoms, ' '));
    }
}

// Reads in its constructor. Flags and numbers have L + 1 entries per atom with l fastest, so with
// atoms counted from 0 the entry of l for atom a stands at a * (L + 1) + l. Their -1 fill shows
// that moments an atom lacks are really written as 0.
struct AtmRead {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = -1;
    std::vector<int> sorts, flags, numbers;
    std::vector<double> charges, ratios{0, 0}, radii;
    std::string labels, why;

    AtmRead(const std::string& path, int L, std::size_t atoms, std::size_t sorts_n)
        : sorts(atoms), flags((L + 1) * atoms, -1), numbers((L + 1) * atoms, -1), charges(sorts_n),
          radii(sorts_n), labels(10 * atoms, 'x') {
        VIZ_ATMDATA(natom, nsort, nspin, nblock, L, sorts, charges, ratios, radii, labels, flags, numbers, error,
                    path, &why);
    }
};

// Atoms 6 and 7 share sort 6, and with it the name and lmax, yet each has its own row of flags and
// numbers.
TEST(AtmData, ShellsAreCutAtTheSortsLimitAndTheCallersLimit) {
    Crystal c = fcc_copper();
    c.natom = 7;
    c.nsort = 6;
    c.sorts = {1, 2, 3, 4, 5, 6, 6};
    c.positions.assign(21, 0.0);
    for (int a = 0; a < 7; ++a) c.positions[3 * a] = 0.1 * a;
    c.charges = {1, 2, 3, 4, 5, 6};
    c.radii = {1, 1, 1, 1, 1, 1};
    c.names = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "ZetaZetaZe"};
    c.lmax = {1, 4, 0, 3, 3, 2};
    // Flags written for every moment up to the sort's lmax; sort 1 (lmax 1)
    // has none beyond, sort 2 (lmax 4) loses l = 4 to L = 3.
    const std::vector<std::vector<int>> flags = {{1, 1},       {1, 1, 1, 1, 1}, {1},         {0, 1, 0, 1},
                                                 {1, 1, 1, 0}, {1, 0, 1},       {2, 1, 1}};
    // A row is as long as the lmax of the atom's sort plus one: lmax 1, 4, 0, 3, 3, 2, 2 over the
    // seven atoms gives 2, 5, 1, 4, 4, 3 and 3 entries.
    const std::vector<std::vector<int>> numbers = {{4, 4},       {5, 5, 4, 4, 5}, {1},         {0, 2, 0, 5},
                                                   {6, 6, 5, 0}, {3, 0, 3},       {3, 3, 3}};
    TempDir dir;
    const std::string path = dir.file("X.atm");
    write_text(path, atm_file(c, flags, numbers));
    AtmRead r(path, 3, 7, 6);
    ASSERT_EQ(r.error, 0) << r.why;
    // Seven groups of four, one per atom. Only a flag of 1 counts: atom 7 has 2, 1, 1 in the file
    // and comes back as 0, 1, 1, 0, the last 0 standing for l = 3 beyond its lmax.
    const std::vector<int> want_flags = {1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1,
                                         1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    // A number is dropped along with its flag: the 3 that atom 7 has for l = 0 becomes 0 because
    // the flag there is 2.
    const std::vector<int> want_numbers = {4, 4, 0, 0, 5, 5, 4, 4, 1, 0, 0, 0, 0, 2, 0, 5,
                                           6, 6, 5, 0, 3, 0, 3, 0, 0, 3, 3, 0};
    EXPECT_EQ(r.flags, want_flags);
    EXPECT_EQ(r.numbers, want_numbers);
    // Six sorts: names on two lines; two atoms of one sort share the label,
    // and a label filling all ten columns comes back whole.
    EXPECT_EQ(r.labels.substr(0, 10), "Alpha     ");
    EXPECT_EQ(r.labels.substr(50, 10), "ZetaZetaZe");
    EXPECT_EQ(r.labels.substr(60, 10), "ZetaZetaZe");
    EXPECT_EQ(r.charges, c.charges);
}

// The density file is given lines of names, lmax, flags and numbers after its structure, so it is
// not refused for want of orbital data.
TEST(AtmData, RefusesADensityFileHeaderAndTooManyAtoms) {
    const Crystal c = fcc_copper();
    TempDir dir;
    const std::string density = dir.file("Cu.scf");
    write_text(density, "<FILE=SCFFILE,INPUT=MODERN>\n" + structure_items(c) + name_lines(c.names) + " 2\n 1 1 1\n 4 4 3\n");
    AtmRead wrong_kind(density, 3, 1, 1);
    EXPECT_EQ(wrong_kind.error, 1);
    // L = 3 gives four entries for the one atom, all reset from -1 to 0 by the refused read.
    EXPECT_EQ(wrong_kind.flags, std::vector<int>(4, 0));

    const std::string atoms = dir.file("Cu.atm");
    write_text(atoms, atm_file(c, {{1, 1, 1}}, {{4, 4, 3}}));
    AtmRead fits(atoms, 3, 1, 1);
    EXPECT_EQ(fits.error, 0) << fits.why;
    // The file lists three moments and the caller asks for four, so the last entry is 0.
    EXPECT_EQ(fits.numbers, (std::vector<int>{4, 4, 3, 0}));
    // The same file that was just read without error is refused when the caller has no room for
    // its one atom.
    AtmRead no_room(atoms, 3, 0, 1);
    EXPECT_EQ(no_room.error, 1);
}

}  // namespace
}  // namespace nalbora::readers
