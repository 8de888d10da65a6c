/*
 * Checks the text records that carry an impurity block from one run to the next, for the SU(N)
 * form and the crystal-field form. The round-trip tests fill a block, turn it into lines, read
 * these back through a RecordReader into a fresh block and compare the two. The older dialect is
 * the main subject, with the newer one written alongside where its lines differ. The last test
 * starts from a valid text and damages one line at a time, expecting the exact stop message.
 * Blocks are sized before they are read into.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "impsolvers/impurity_records.h"
#include "numlib/helpers.h"

namespace {

using namespace impsolvers;
using engine::testing::run_until_stop;

// The table is a flat square of (n + 1) * (n + 1) entries, 16 for n = 3, and is allocated here
// before the library routine fills it.
std::vector<double> binomials(int n) {
    std::vector<double> b(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1), 0.0);
    numlib::LIB_BINOMTAB(b, n);
    return b;
}

// Strips the padding at the end only; leading blanks stay because the expected texts fix the
// columns.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One entry for each occupation 0 to ndeg, hence ndeg + 1, with zeros that show whether the reader
// has written anything.
SunBlock sun_start(int ndeg) {
    SunBlock b;
    b.flags.assign(static_cast<std::size_t>(ndeg + 1), 0);
    b.w.assign(static_cast<std::size_t>(ndeg + 1), 0.0);
    b.psik.assign(static_cast<std::size_t>(ndeg + 1), 0.0);
    return b;
}

// Two spin blocks, two representations of degeneracies 2 and 1 in each.
CrfShell two_block_shell() {
    CrfShell s;
    s.ndeg = 6;
    s.nrep = 2;
    s.nspin = 2;
    s.lrepr = {2, 1};
    // (2 + 1) * (1 + 1) = 6 configurations in a block; ndeg = 6 counts both blocks of 2 + 1
    // spin-orbitals.
    s.ncnf = s.ncnf0 = 6;
    return s;
}

TEST(OlderImpurityRecords, SunBlockCarriesTheOccupationChoicesThroughAWriteAndARead) {
    const int ndeg = 3;
    const auto binom = binomials(ndeg);
    SunBlock b = sun_start(ndeg);
    b.kfix = 1;
    b.kocc = 0;
    b.katm = 2;
    b.flags = {1, 0, 0, 1};
    // probabilities per state whose totals over the binomial counts add to 1
    b.w = {0.1, 0.2 / 3.0, 0.3 / 3.0, 0.4};
    const std::vector<double> en{0.0, -0.25, 0.5, 2.25};
    const auto lines = sun_block_records(2, ndeg, binom, Dialect::older_hubbard1, b, -0.25, en);
    // Four leading lines (run, sizes, level, column heads) and ndeg + 1 = 4 occupation rows make
    // 8.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ndeg + 5));
    for (const auto& l : lines) EXPECT_EQ(l.size(), 150u);
    EXPECT_EQ(trimmed(lines[0]), "   2   1   0   2 ! iRun,kFix,kOcc,kAtm");
    // An SU(N) block has one representation and one configuration per occupation number, so nDeg =
    // 3 goes with nCnf = 4.
    EXPECT_EQ(trimmed(lines[1]), "   3   1   4   1 ! nDeg,nRep,nCnf,nCnf0");
    EXPECT_EQ(trimmed(lines[3]), " f     <Xn>     n     <En>");

    // Read back as the second run of a shell whose first run holds one line
    // that is not read (the reader has consumed it already).
    std::vector<std::string> text{"not read"};
    text.insert(text.end(), lines.begin(), lines.end());
    RecordReader in(text, static_cast<int>(text.size()));
    in.skip();
    SunBlock r = sun_start(ndeg);
    read_sun_block(in, 2, ndeg, binom, Dialect::older_hubbard1, r);
    EXPECT_EQ(r.kfix, 1);
    EXPECT_EQ(r.kocc, 0);
    EXPECT_EQ(r.katm, 2);
    EXPECT_EQ(r.flags, b.flags);
    EXPECT_NEAR(r.eloc_read, -0.25, 1e-7);
    // Writer and reader get the same binomial table, so the weights have to come back per state:
    // 0.2 / 3 for n = 1, not the total 0.2 of its three states.
    for (int n = 0; n <= ndeg; ++n) EXPECT_NEAR(r.w[static_cast<std::size_t>(n)], b.w[static_cast<std::size_t>(n)], 1e-7);

    // The newer records keep their two-integer run record.
    const auto newer = sun_block_records(2, ndeg, binom, Dialect::hubbard1, b, -0.25, en);
    EXPECT_EQ(trimmed(newer[0]), "   2   1 ! iRun,kFix");
    // Apart from the run record the two dialects agree line by line for this block.
    EXPECT_EQ(std::vector<std::string>(newer.begin() + 1, newer.end()),
              std::vector<std::string>(lines.begin() + 1, lines.end()));
}

TEST(OlderImpurityRecords, CrystalFieldBlockRoundTripsWithItsHeader) {
    const ConfigurationTable t(two_block_shell(), false, false);
    CrfBlock b;
    b.kfix = 1;
    b.kocc = 2;
    b.katm = 1;
    b.flags = PairTable<int>(t.ncnf(), t.ncnf0(), 0);
    b.w = b.psik = PairTable<double>(t.ncnf(), t.ncnf0(), 0.0);
    // The levels to be written come from eloc below while b.eloc_read stays 0, so the values found
    // after reading can only have passed through the text.
    b.eloc_read = b.zmas = b.sig0 = b.rmas = RepTable<double>(t.nrep(), t.nspin(), 0.0);
    RepTable<double> eloc(t.nrep(), t.nspin());
    for (int s = 1; s <= 2; ++s)
        for (int k = 1; k <= 2; ++k) eloc(k, s) = -0.1 * k + 0.03 * s;
    // The counter gives the 36 pairs distinct weights from 0.001 to 0.036. An exchange of the two
    // indices would show, since (2,1) holds 0.002 and (1,2) holds 0.007; the flags alone are
    // symmetric in i and j and could not reveal it.
    double v = 0.0;
    for (int j = 1; j <= t.ncnf0(); ++j)
        for (int i = 1; i <= t.ncnf(); ++i) {
            v += 1.0;
            b.w(i, j) = 1e-3 * v;
            b.flags(i, j) = (i + j) % 2;
        }
    const PairTable<double> energies(t.ncnf(), t.ncnf0(), 0.5);
    const auto lines = crf_block_records(1, t, Dialect::older_hubbard1, b, eloc, energies);
    // Two header records, one level record for each of 2 sublevels in 2 blocks, the column heads,
    // and 6 * 6 = 36 pair rows: 43 lines, with the heads at index 6.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + 4 + 1 + 36));
    EXPECT_EQ(trimmed(lines[0]), "   1   1   2   1 ! iRun,kFix,kOcc,kAtm");
    EXPECT_EQ(trimmed(lines[6]), " f      <X>  N_up N_dn C_up C_dn     <E>    Sublevels");

    RecordReader in(lines, static_cast<int>(lines.size()));
    CrfBlock r;
    // The tables are given their full size here, before the reader is handed the block.
    r.flags = PairTable<int>(t.ncnf(), t.ncnf0(), 0);
    r.w = r.psik = PairTable<double>(t.ncnf(), t.ncnf0(), 0.0);
    r.eloc_read = r.zmas = r.sig0 = r.rmas = RepTable<double>(t.nrep(), t.nspin(), 0.0);
    read_crf_block(in, 1, t, Dialect::older_hubbard1, false, r);
    EXPECT_EQ(r.kfix, 1);
    EXPECT_EQ(r.kocc, 2);
    EXPECT_EQ(r.katm, 1);
    for (int s = 1; s <= 2; ++s)
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.eloc_read(k, s), eloc(k, s), 1e-7);
    for (int j = 1; j <= t.ncnf0(); ++j)
        for (int i = 1; i <= t.ncnf(); ++i) {
            EXPECT_EQ(r.flags(i, j), b.flags(i, j));
            EXPECT_NEAR(r.w(i, j), b.w(i, j), 1e-9);
        }

    // One spin block: the listing is headed " f" in the older records and
    // "!f" in the newer ones.
    CrfShell one;
    one.ndeg = 3;
    one.nrep = 2;
    one.lrepr = {2, 1};
    one.ncnf = 6;
    const ConfigurationTable t1(one, false, false);
    CrfBlock b1 = b;
    // One spin block pairs with a single column, so flags and w shrink from 6 by 6 to 6 by 1 to
    // match t1.
    b1.flags = PairTable<int>(6, 1, 0);
    b1.w = PairTable<double>(6, 1, 0.0);
    const PairTable<double> e1(6, 1, 0.0);
    const RepTable<double> l1(2, 1, 0.0);
    // With one block there are two level records, so the column heads move up to index 2 + 2 = 4.
    EXPECT_EQ(trimmed(crf_block_records(1, t1, Dialect::older_hubbard1, b1, l1, e1)[4]),
              " f     <X>    Nel Conf    <E>");
    EXPECT_EQ(trimmed(crf_block_records(1, t1, Dialect::hubbard1, b1, l1, e1)[4]), "!f     <X>    Nel Conf    <E>");
}

TEST(OlderImpurityRecords, SunReaderStopsOnEveryFaultOfTheBlock) {
    // A block of a three-orbital SU(N) run; each row replaces one line.
    const std::vector<std::string> good{"   1   0   1   0 ! iRun,kFix,kOcc,kAtm", "   3   1   4   1 ! nDeg,nRep,nCnf,nCnf0",
                                        "   3   1 -0.25 ! lRep, iSpin, Eloc", " f     <Xn>     n     <En>",
                                        " 0 0.1 0 0.0", " 0 0.2 1 0.0", " 0 0.3 2 0.0", " 0 0.4 3 0.0"};
    // The line member counts from 0 within the valid block above, so 0 is the run record, 1 the
    // sizes, 2 the level and 4 to 7 the occupation rows.
    struct Case {
        std::size_t line;
        std::string text;
        std::string message;
    } cases[] = {
        {0, "   2   0   1   0", "Error reading imp.data: IRUN"},
        {0, "   1   0 ! iRun,kFix", "Error reading imp.data: Not enough data."},  // a newer run record
        {1, "   2   1   3   1", "Error reading imp.data: NDEG"},
        {1, "   3   2   4   1", "Error reading imp.data: NREP"},
        {1, "   3   1   3   1", "Error reading imp.data: NCNF"},
        {1, "   3   1   0   2", "Error reading imp.data:NCNF0"},  // the newer reader lets this pass
        {2, "   2   1 -0.25", "Error reading imp.data:LREPR"},
        {2, "   3   2 -0.25", "Error reading imp.data:ISPINR"},
        {6, " 0", "Error reading imp.data: Not enough data."},
    };
    const auto binom = binomials(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts again from the valid text, so that a case holds one fault and the message can be
        // traced to it.
        auto text = good;
        text[c.line] = c.text;
        RecordReader in(text, static_cast<int>(text.size()));
        SunBlock b = sun_start(3);
        const auto r = run_until_stop([&] { read_sun_block(in, 1, 3, binom, Dialect::older_hubbard1, b); });
        EXPECT_TRUE(r.stopped);
        // Compared in full, including the blank after the colon, which some of the messages have
        // and others lack.
        EXPECT_EQ(r.message, c.message);
    }
    // A block cut short, and nCnf 0, which reads no header and no rows.
    {
        // Six of the eight lines are offered: the four leading ones and the rows for n = 0 and 1,
        // so the reader runs out at n = 2.
        RecordReader in(good, 6);
        SunBlock b = sun_start(3);
        const auto r = run_until_stop([&] { read_sun_block(in, 1, 3, binom, Dialect::older_hubbard1, b); });
        EXPECT_EQ(r.message, "Error reading imp.data: Not enough data.");
    }
    {
        auto text = good;
        text[1] = "   3   1   0   1";
        // Three records end right after the level line. An attempt to read column heads or a row
        // would run out of lines and stop, so finishing without a stop shows that nCnf = 0 skips
        // both.
        RecordReader in(text, 3);
        SunBlock b = sun_start(3);
        const auto r = run_until_stop([&] { read_sun_block(in, 1, 3, binom, Dialect::older_hubbard1, b); });
        EXPECT_FALSE(r.stopped) << r.message;
        // No row was read, so the zeros set by sun_start are still there.
        EXPECT_EQ(b.w, std::vector<double>(4, 0.0));
    }
}

}  // namespace
