/*
 * Tests the two readers of density-of-states files, VIZ_DOSINFO for the head and VIZ_DOSDATA for
 * the per-atom lists, on texts built in memory and written to a temporary directory. The function
 * dos_file assembles a text from its parameters, and damaged files come from odd parameters or
 * from cutting a good text short. Info and Data call their reader in the constructor and keep the
 * outputs as members. Their start values do not occur as results in the test files, so an output
 * the reader left alone can be told from one it set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/dos_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// A density-of-states file as the band pass writes it: control section,
// data section with statements 1 to 6 and two energy records.
std::string dos_file(const std::string& fatdata, int nspin, int nspc, const std::vector<std::string>& names,
                     const std::vector<int>& sorts, const std::vector<int>& lmax,
                     const std::vector<std::vector<int>>& flags, const std::vector<std::vector<int>>& numbers) {
    // A non-empty fatdata must bring its own newline, or the enrdos key would land on the same
    // line.
    std::string text = "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') + "\n<SECTION=CTRL>\n" +
                       fatdata + "enrdos = 100\n<SECTION=DATA>\n";
    const int natom = static_cast<int>(sorts.size());
    const int nsort = static_cast<int>(names.size());
    std::vector<int> head = {natom, nsort, nspin, nspc};
    text += record(head);
    text += record(sorts) + record(lmax) + record(std::vector<int>(lmax.size(), 0));
    // Fermi energy 0.55, then the range -1.0 to 1.0 in 100 intervals: a step of 2.0 / 100 = 0.02,
    // hence the second energy record at -0.98.
    text += record(std::vector<double>{0.55, -1.0, 1.0}) + record(std::vector<int>{100});
    text += name_lines(names);
    std::vector<int> f, n;
    // The per-atom lists are joined without a separator, so they can be split only by the lmax of
    // each atom's sort: 4 entries for lmax 3, then 2 for lmax 1.
    for (const auto& a : flags) f.insert(f.end(), a.begin(), a.end());
    for (const auto& a : numbers) n.insert(n.end(), a.begin(), a.end());
    text += record(f) + record(n);
    text += record(std::vector<double>{-1.0, 0, 0}) + record(std::vector<double>{-0.98, 0.001, 0.1});
    return text;
}

struct Info {
    int natom = -1, nsort = -1, nspin = -1, nspc = -1, nenrdos = -1, error = -1;
    double emin = -9, emax = -9, efermi = -9;
    std::string why;
    explicit Info(const std::string& path) {
        VIZ_DOSINFO(natom, nsort, nspin, nspc, nenrdos, emin, emax, efermi, error, path, &why);
    }
};

// The caller sizes the buffers: lmax + 1 entries and 10 label characters per atom. This lmax is
// the limit of the buffers and may exceed that of the file.
struct Data {
    std::vector<int> flags, numbers;
    std::string labels;
    int natom = -1, error = -1;
    std::string why;
    Data(const std::string& path, int lmax, std::size_t atoms)
        : flags((lmax + 1) * atoms, -1), numbers((lmax + 1) * atoms, -1), labels(10 * atoms, 'x') {
        VIZ_DOSDATA(flags, numbers, lmax, natom, labels, error, path, &why);
    }
};

TEST(DosReaders, ReadTheHeadWhateverTheFatDataValue) {
    // Sorts 4 to 6 belong to no atom, so their names must not turn up among the labels.
    const std::vector<std::string> names = {"Fe", "O", "Sevenchars", "A4", "A5", "A6", "A7"};
    const std::vector<int> sorts = {1, 2, 3, 7};
    const std::vector<int> lmax = {3, 1, 2, 0, 0, 0, 2};
    const std::vector<std::vector<int>> flags = {{1, 1, 1, 1}, {1, 1}, {1, 0, 1}, {1, 2, 1}};
    const std::vector<std::vector<int>> numbers = {{4, 4, 3, 5}, {2, 2}, {5, 0, 4}, {6, 6, 6}};
    TempDir dir;
    for (const std::string fatdata : {"  FatData= none\n", "fatdata=true\n", ""}) {
        SCOPED_TRACE(fatdata);
        const std::string path = dir.file("FeO.dos");
        write_text(path, dos_file(fatdata, 2, 2, names, sorts, lmax, flags, numbers));
        const Info info(path);
        ASSERT_EQ(info.error, 0) << info.why;
        EXPECT_EQ((std::vector<int>{info.natom, info.nsort, info.nspin, info.nspc, info.nenrdos}),
                  (std::vector<int>{4, 7, 2, 2, 100}));
        EXPECT_EQ(info.emin, -1.0);
        EXPECT_EQ(info.emax, 1.0);
        EXPECT_EQ(info.efermi, 0.55);

        const Data data(path, 3, 4);
        ASSERT_EQ(data.error, 0) << data.why;
        EXPECT_EQ(data.natom, 4);
        // Moments above the sort's own limit and flags other than 1 give 0.
        EXPECT_EQ(data.flags, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
        // Numbers follow the flags: 6 6 6 with the flags 1 2 1 becomes 6 0 6, and a further 0
        // fills the place of l = 3.
        EXPECT_EQ(data.numbers, (std::vector<int>{4, 4, 3, 5, 2, 2, 0, 0, 5, 0, 4, 0, 6, 0, 6, 0}));
        EXPECT_EQ(data.labels, "Fe        O         SevencharsA7        ");
    }
}

TEST(DosReaders, RefuseDamagedFilesAndLeaveTheInfoAsTheCallerSetIt) {
    const std::vector<std::string> names = {"Cu"};
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::string good = dos_file("", 1, 1, names, {1}, {2}, {{1, 1, 1}}, {{4, 4, 3}});
    const Case cases[] = {
        {"one spin with two spin components", dos_file("", 1, 2, names, {1}, {2}, {{1, 1, 1}}, {{4, 4, 3}}),
         "one spin channel"},
        {"no data section", good.substr(0, good.find("<SECTION=DATA>")), "<section=data"},
        {"cut inside the flags", good.substr(0, good.rfind("4 ")), "end before"},
        {"lmax out of range", dos_file("", 1, 1, names, {1}, {99}, {{1}}, {{1}}), "orbital moment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.dos");
        write_text(path, c.text);
        const Info info(path);
        EXPECT_EQ(info.error, 1);
        EXPECT_NE(info.why.find(c.reason), std::string::npos) << info.why;
        // Values read before the damage is met must not be handed over early: natom stands in the
        // first data record and still has to keep its start value.
        EXPECT_EQ(info.natom, -1);
        EXPECT_EQ(info.emin, -9);
    }
    const std::string path = dir.file("Cu.dos");
    write_text(path, good);
    // Buffers for 0 atoms cannot take the one atom of the file, which has to be reported as an
    // error.
    const Data too_small(path, 3, 0);
    EXPECT_EQ(too_small.error, 1);
    const Data fits(path, 3, 1);
    EXPECT_EQ(fits.error, 0) << fits.why;
    EXPECT_EQ(fits.numbers, (std::vector<int>{4, 4, 3, 0}));
}

}  // namespace
}  // namespace nalbora::readers
