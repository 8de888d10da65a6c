/*
 * Tests the fat-band readers on small texts: fat_mode for the control key, VIZ_FATINFO for the
 * head and energy range, VIZ_FATDATA for the per-atom lists and path letters. FatFile holds a good
 * file as editable fields; a test changes some of them, calls text() and writes the result to a
 * temporary path before a reader opens it. The control text and the mode field are independent, so
 * a test that reads past the head must set both to match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/fat_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// A fat-band file as the band pass writes it: two atoms (sorts with lmax 2
// and 1), two spin channels, three bands, the path G-X-M-G.
struct FatFile {
    // Must end in a newline when not empty, since text() puts the data section tag directly behind
    // it.
    std::string control = "fatdata = true\n";
    // The two band counts are separate fields so that a test can make them disagree.
    int nspin = 2, nspc = 1, nbnd = 3, nbnd2 = 3;
    int mode = 1;  // what the k-point records carry
    // Three coordinates, then nbnd * nspin = 6 energies per k-point; changing either count calls
    // for new lists here.
    std::vector<std::vector<double>> kpoints = {{0, 0, 0, -0.5, 0.1, 0.7, -0.45, 0.2, 0.75},
                                                {0.5, 0, 0, -0.3, 0.4, 1.2, -0.35, 0.3, 1.1}};
    std::vector<std::vector<int>> flags = {{1, 1, 1}, {1, 0}};

    std::string text() const {
        std::string t = "<FILE=FATFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') + "\n<SECTION=CTRL>\n" +
                        control + "<SECTION=DATA>\n";
        t += record(std::vector<int>{2, 2, nspin, nspc});
        t += record(std::vector<int>{1, 2}) + record(std::vector<int>{2, 1}) + record(std::vector<int>{0, 0});
        // The 3 counts the legs of the path, given as the letter pairs G X, X M and M G; the
        // readers report 4 corners, GXMG.
        t += record(std::vector<int>{0, nbnd, 1, nbnd2, static_cast<int>(kpoints.size()), 3, 20});
        t += record(std::vector<double>{0.625});
        t += name_lines({"Fe", "O"});
        t += " G X X M M G\n";
        t += record(std::vector<int>{flags[0][0], flags[0][1], flags[0][2], flags[1][0], flags[1][1]});
        t += record(std::vector<int>{1, 2, 5, 1, 2});
        for (const auto& k : kpoints) {
            t += record(k);
            if (mode == 1) {
                for (std::size_t a = 0; a < flags.size(); ++a)
                    for (std::size_t l = 0; l < flags[a].size(); ++l) {
                        // An orbital with flag 0 has no line at all. The others have (2l+1)^2 * 6
                        // values: 6 for s, 54 for p and 150 for d, so a reader has to consult the
                        // flags to find the next k-point.
                        if (flags[a][l] == 0) continue;
                        const std::size_t n = (2 * l + 1) * (2 * l + 1) * static_cast<std::size_t>(nbnd * nspin);
                        std::string line;
                        for (std::size_t x = 0; x < n; ++x) line += " (0.1,-0.2)";
                        t += line + "\n";
                    }
            } else if (mode == 2) {
                // One number per atom, band and spin, 2 * 3 * 2 = 12; in mode 0 the next k-point
                // follows at once.
                t += record(std::vector<double>(static_cast<std::size_t>(2 * nbnd * nspin), 0.5));
            }
        }
        return t;
    }
};

struct Info {
    int natom = -1, nsort = -1, nspin = -1, nspc = -1, nkp = -1, npts = -1, error = -1;
    double emin = 0, emax = 0, efermi = 0;
    std::string why;
    explicit Info(const std::string& path) {
        VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
    }
};

TEST(FatReaders, TheControlKeyTellsWhatTheRecordsCarry) {
    TempDir dir;
    const std::string path = dir.file("k.fat");
    struct Case {
        std::string control;
        int mode;
    };
    // Case and blanks in the key do not matter, and a value that is neither a form of no nor atom
    // counts as mode 1. In the last case the key stands behind 50 other characters and is not to
    // be recognised, so its none has no effect.
    const Case cases[] = {
        {"FatData= None\n", 0},   {"fatdata=falsely\n", 0}, {" FAT DATA = atom\n", 2},
        {"fatdata=store\n", 1},   {"fatdata=whatever\n", 1}, {"", 1},
        {std::string(50, 'x') + "fatdata=none\n", 1},
    };
    for (const Case& c : cases) {
        FatFile f;
        f.control = c.control;
        write_text(path, f.text());
        ResultFile file(path);
        EXPECT_EQ(fat_mode(file), c.mode) << c.control;
    }
}

TEST(FatReaders, ReadTheHeadAndTheEnergyRangeInEveryMode) {
    TempDir dir;
    const std::string path = dir.file("FeO.fat");
    for (const auto& [control, mode] : {std::pair{std::string("fatdata=true\n"), 1},
                                        std::pair{std::string("fatdata=atom\n"), 2},
                                        std::pair{std::string("fatdata=none\n"), 0}}) {
        SCOPED_TRACE(control);
        FatFile f;
        f.control = control;
        f.mode = mode;
        write_text(path, f.text());
        const Info info(path);
        ASSERT_EQ(info.error, 0) << info.why;
        EXPECT_EQ((std::vector<int>{info.natom, info.nsort, info.nspin, info.nspc, info.nkp, info.npts}),
                  (std::vector<int>{2, 2, 2, 1, 2, 4}));
        EXPECT_EQ(info.emin, -0.5);
        // The largest energy belongs to the second k-point, so it is found only if the records of
        // the first were skipped with the right length for the mode.
        EXPECT_EQ(info.emax, 1.2);
        EXPECT_EQ(info.efermi, 0.625);
    }

    FatFile f;
    write_text(path, f.text());
    // Room for l = 0 to 3 on two atoms, 4 * 2 = 8 entries; the -1 shows a place the reader failed
    // to fill.
    std::vector<int> flags(8, -1), indices(8, -1);
    std::string labels(20, 'x'), letters(4, 'x');
    int natom = 0, npts = 0, error = -1;
    std::string why;
    VIZ_FATDATA(flags, indices, 3, natom, npts, labels, letters, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 0, 1, 0, 0, 0}));
    // The file gives index 2 for p on the second atom, but its flag is 0, so the index is returned
    // as 0 too.
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 5, 0, 1, 0, 0, 0}));
    EXPECT_EQ(labels, "Fe        O         ");
    EXPECT_EQ(letters, "GXMG");
    EXPECT_EQ(npts, 4);
}

TEST(FatReaders, NoKPointsAndDamagedFiles) {
    TempDir dir;
    const std::string path = dir.file("x.fat");
    FatFile empty;
    empty.kpoints.clear();
    write_text(path, empty.text());
    const Info none(path);
    ASSERT_EQ(none.error, 0) << none.why;
    // With no k-point there is no energy to compare, which is not an error: the range stays at its
    // start values, the minimum above the maximum.
    EXPECT_EQ(none.emin, 1e15);
    EXPECT_EQ(none.emax, -1e15);

    FatFile counts;
    counts.nbnd2 = 4;
    FatFile cut;
    const std::string whole = cut.text();
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // A value takes 11 characters and the last line holds 6 of them, so cutting 40 characters
    // leaves two whole values and part of a third in the final orbital block.
    const Case cases[] = {
        {"two band counts", counts.text(), "band counts"},
        {"orbital blocks cut short", whole.substr(0, whole.size() - 40), "orbital blocks"},
        {"no data section", whole.substr(0, whole.find("<SECTION=DATA>")), "<section=data"},
    };
    for (const Case& c : cases) {
        write_text(path, c.text);
        const Info info(path);
        EXPECT_EQ(info.error, 1) << c.name;
        EXPECT_NE(info.why.find(c.reason), std::string::npos) << c.name << ": " << info.why;
        // A refused file must not hand over the head, even where the damage lies far behind it.
        EXPECT_EQ(info.natom, -1) << c.name;
    }
}

}  // namespace
}  // namespace nalbora::readers
