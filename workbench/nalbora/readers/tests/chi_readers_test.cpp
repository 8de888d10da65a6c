/*
 * Checks VIZ_CHIINFO and VIZ_CHIDATA on susceptibility files that chi_file writes with a chosen
 * number of q-points, frequencies and pairs. The counts, converted frequencies, orbital flags,
 * labels and q-vectors are compared with what was written. The pair count is passed apart from the
 * flags, so the second test can write matrices whose order contradicts them and expect a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/chi_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// Two atoms of one sort (lmax 2) with the s and d moments flagged, so each
// atom has 6 orbitals, 36 pairs, and the matrix order is 72.
std::string chi_file(int nq, int nfreq, int npair, const std::vector<int>& flags = {1, 0, 1}) {
    std::string t = "<FILE=CHIFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n nOmgChi = 2\n<SECTION=DATA>\n";
    t += record(std::vector<int>{2, 1, 2, 1}) + record(std::vector<int>{1, 1}) + record(std::vector<int>{2}) +
         record(std::vector<int>{0}) + record(std::vector<double>{0.5, 1.0}) + record(std::vector<int>{nfreq, nq});
    t += name_lines({"FeLongName"});
    std::vector<int> both = flags;
    both.insert(both.end(), flags.begin(), flags.end());
    t += record(both) + record(std::vector<int>{4, 0, 3, 4, 0, 3});
    // A q-point takes 16 blocks per frequency, and nfreq = 1 means two frequencies, hence 32
    // blocks. The third vector component grows with the block number, which shows whose vector the
    // reader kept.
    for (int q = 1; q <= nq; ++q)
        for (int block = 0; block < (nfreq + 1) * 16; ++block) {
            t += " 1 2 0.5" + record(std::vector<double>{0.1 * q, 0.2 * q, 0.01 * block});
            std::string line = " (1,0) (0,1)";
            for (int k = 0; k < npair * npair; ++k) line += " (0.5,-0.5)";
            t += line + "\n";
        }
    return t;
}

TEST(ChiReaders, CountsFrequenciesInMeVAndTheQVectors) {
    TempDir dir;
    const std::string path = dir.file("Fe.chi");
    write_text(path, chi_file(2, 1, 72));
    int natom = 0, nsort = 0, nspin = 0, nspc = 0, nq = 0, nfreq = 0, error = -1;
    double wmin = 0, wmax = 0;
    std::string why;
    VIZ_CHIINFO(natom, nsort, nspin, nspc, nq, nfreq, wmin, wmax, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_EQ((std::vector<int>{natom, nsort, nspin, nspc, nq, nfreq}), (std::vector<int>{2, 1, 2, 1, 2, 1}));
    // The file holds 0.5 and 1.0; the reader multiplies by 13605.8, the rydberg in meV.
    EXPECT_DOUBLE_EQ(wmin, 6802.9);
    EXPECT_DOUBLE_EQ(wmax, 13605.8);

    std::vector<int> included(8, -1), kinds(8, -1);
    std::vector<double> q(6, -1);
    std::string labels(20, 'x');
    VIZ_CHIDATA(included, kinds, 3, natom, nq, q, labels, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // With limit 3 an atom has four slots, but the sort stops at l = 2: the fourth must be set to
    // 0, not left at -1.
    EXPECT_EQ(included, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(kinds, (std::vector<int>{4, 0, 3, 0, 4, 0, 3, 0}));
    EXPECT_EQ(labels, "FeLongNameFeLongName");
    // Each q-point keeps the vector of its last block.
    EXPECT_DOUBLE_EQ(q[3], 0.2);
    EXPECT_DOUBLE_EQ(q[5], 0.01 * 31);
}

TEST(ChiReaders, AMatrixOfTheWrongOrderIsRefused) {
    TempDir dir;
    const std::string path = dir.file("Fe.chi");
    // Matrices of order 2 where the flags ask for 72 are refused.
    write_text(path, chi_file(1, 0, 2));
    std::vector<int> included(8), kinds(8);
    std::vector<double> q(3, -1);
    std::string labels(20, ' ');
    int natom = 0, nq = 0, error = -1;
    VIZ_CHIDATA(included, kinds, 3, natom, nq, q, labels, error, path);
    EXPECT_EQ(error, 1);
    // A flag of 2 does not count: the order is then 1 + 1 = 2.
    write_text(path, chi_file(1, 0, 2, {1, 0, 2}));
    VIZ_CHIDATA(included, kinds, 3, natom, nq, q, labels, error, path);
    EXPECT_EQ(error, 0);
    // The flag 2 also comes back as 0, in step with the order check.
    EXPECT_EQ(included, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace nalbora::readers
