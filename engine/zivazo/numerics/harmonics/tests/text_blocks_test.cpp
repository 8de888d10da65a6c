/*
 * Pins the text form of harmonic matrix blocks from both sides: literal strings for headers,
 * labels and number formats, then write-and-read-back within the printed precision, then the
 * readers' stops. write_rep sends HUB_WRITEREP into a string stream and lines_of splits the text,
 * so a test picks a record by its position. A spin block is one header plus one row per row
 * function, which fixes the indices below: a p set with one part has headers at records 0, 4, 8
 * and 12.
 */
#include "harmonics/text_blocks.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace harmonics {
namespace {

// getline yields nothing after a final newline, so text that ends in one gives no extra empty
// entry, and empty text gives an empty vector. The record counts below rest on both.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The spin counts go in as two pairs, in the order of HUB_WRITEREP. HUB_READREP takes one pair, so
// tests that read back pass equal pairs here.
std::vector<std::string> write_rep(const std::vector<cplx>& a, int nlm, int nspc, int nscc, int nsp, int nsc, int l, int irep,
                                   int npart) {
    std::ostringstream out;
    HUB_WRITEREP(a, nlm, nspc, nscc, nsp, nsc, l, irep, npart, out);
    return lines_of(out.str());
}

TEST(TextBlocks, ThePBlockExampleInCubicHarmonics) {
    const int nlm = 10;
    std::vector<cplx> a(spin_set_length(nlm, 1), 0.0);
    // Elements 1 to 9 are the p block, rows fastest. The expected figures can be worked by hand
    // from the real parts: zz is a[5] = 6.11, yy is half the sum of the four corners, (2.11 + 4.11
    // + 8.11 + 10.11) / 2 = 12.22, and in xx the corners cancel to 0.
    for (int k = 1; k <= 9; ++k) a[k] = (k + 1.11) * cplx(1.0, -1.0);
    const auto lines = write_rep(a, nlm, 1, 1, 1, 1, 1, 1, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "!     x           y           z        REAL,Up-Up");
    EXPECT_EQ(lines[1], "  0.0000000  -2.0000000  -1.4142136  !      x    ");
    EXPECT_EQ(lines[2], "  6.0000000   12.220000  -8.6408449  !      y    ");
    EXPECT_EQ(lines[3], " -4.2426407   8.6408449   6.1100000  !      z    ");
}

TEST(TextBlocks, AnSBlockWithAllFourSpinBlocks) {
    const int nlm = 1;
    // The first spin index runs faster in storage. The pair (2,1), holding 1.21, is the Dn-Dn
    // block and (1,2), holding 1.12, is Up-Dn, so the two indices are not simply row spin and
    // column spin.
    std::vector<cplx> a = {1.11, 1.21, 1.12, 1.22};  // A(1,1,1), A(1,2,1), A(1,1,2), A(1,2,2)
    const auto lines = write_rep(a, nlm, 2, 2, 2, 2, 0, 2, 1);
    const std::vector<std::string> want = {"!     s        REAL,Up-Up", "  1.1100000  !      s    ",
                                           "!     s        REAL,Dn-Dn", "  1.2100000  !      s    ",
                                           "!     s        REAL,Up-Dn", "  1.1200000  !      s    ",
                                           "!     s        REAL,Dn-Up", "  1.2200000  !      s    "};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(text_block_records(2, 2, 0, 2, 1), 8);
}

TEST(TextBlocks, ValueTextsAndTheCubicZOrbital) {
    const int nlm = 10;
    std::vector<cplx> a(spin_set_length(nlm, 1), 0.0);
    // This is the m = 0 diagonal element, the middle of the spherical p block. Cubic z comes last
    // in the order x, y, z, so the 1 is printed in the third row and third column.
    a[lblock_index(1, 0, 0)] = 1.0;
    auto lines = write_rep(a, nlm, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(lines[3], "  0.0000000   0.0000000   1.0000000  !      z    ");
    EXPECT_EQ(lines[1], "  0.0000000   0.0000000   0.0000000  !      x    ");
    // magnitudes: cut to zero, the sign before the number, the exponent form
    std::vector<cplx> s = {5e-8, -0.5, 12345678.9, 0.0};
    // With one row per spin block the values sit at records 1, 3, 5 and 7. The exponent form keeps
    // two digits of 12345678.9, so a number that large would not survive a round trip.
    lines = write_rep(s, 1, 2, 2, 2, 2, 0, 2, 1);
    EXPECT_EQ(lines[1], "  0.0000000  !      s    ");
    EXPECT_EQ(lines[3], " -0.5000000  !      s    ");
    EXPECT_EQ(lines[5], "   0.12E+08  !      s    ");
}

TEST(TextBlocks, RelativisticHeadersAndLabels) {
    const int nlm = 10;
    const std::vector<cplx> a(spin_set_length(nlm, 2), 0.0);
    // The matrix is zero because the headers and labels alone matter here. Three numbers take 11 +
    // 12 + 12 characters and two blanks follow, so a row's label starts at character 37.
    const auto lines = write_rep(a, nlm, 2, 2, 2, 2, 1, 3, 1);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "! -1/2(1/2)   +1/2(1/2)   -3/2(3/2)    REAL");
    EXPECT_EQ(lines[4], "! -1/2(3/2)   +1/2(3/2)   +3/2(3/2)    REAL");
    EXPECT_EQ(lines[5].substr(37), "!  -1/2(3/2)");
    EXPECT_EQ(lines[8], "! -1/2(3/2)   +1/2(3/2)   +3/2(3/2)    REAL");  // quarter (1,2): columns of half 2
    const auto relcub = write_rep(a, nlm, 2, 2, 2, 2, 1, 4, 1);
    EXPECT_EQ(relcub[0], "! G6-1(1/2)   G6+1(1/2)   G8-3(3/2)    REAL");
}

TEST(TextBlocks, NothingForUnknownCodesAndStopsBeyondF) {
    const std::vector<cplx> a(spin_set_length(84, 2), cplx(1.0));
    EXPECT_TRUE(write_rep(a, 84, 2, 2, 2, 2, 2, 0, 2).empty());
    EXPECT_TRUE(write_rep(a, 84, 2, 2, 2, 2, 2, 5, 2).empty());
    std::vector<cplx> b(a);
    const std::vector<std::string> records(static_cast<std::size_t>(text_block_records(2, 2, 2, 5, 2)), "junk");
    HUB_READREP(b, 84, 2, 2, 2, 5, 2, records);
    EXPECT_EQ(b, a);
    std::ostringstream out;
    // 165 elements reach up to l = 4 (84 + 81), so the block asked for has its storage and the
    // stop comes from the limit on L. In the two matrix calls the row side is p, and the column
    // side alone exceeds the limit.
    std::vector<cplx> big(spin_set_length(165, 2));
    EXPECT_EQ(test::stop_message([&] { HUB_WRITEREP(big, 165, 2, 2, 2, 2, 4, 1, 1, out); }), "<HUB_WRITEREP>: L > 3 not allowed!");
    EXPECT_EQ(test::stop_message([&] { HUB_WRITEMAT(big, 2, 2, 2, 2, 1, 4, 1, 1, out); }), "<HUB_WRITEMAT>: L > 3 not ready!");
    EXPECT_EQ(test::stop_message([&] { HUB_READREP(big, 165, 2, 2, 4, 1, 1, records); }), "<HUB_WRITEREP>: L > 3 not allowed!");
    EXPECT_EQ(test::stop_message([&] { HUB_READMAT(big, 2, 2, 1, 4, 1, 1, records); }), "<HUB_WRITEREP>: L > 3 not allowed!");
}

// Written with both parts and read back with the same settings, a block
// comes back to the printed precision.
TEST(TextBlocks, WriteAndReadBack) {
    struct Case {
        int nsp, nsc, l, irep;
    };
    const Case cases[] = {{1, 1, 2, 1}, {2, 1, 3, 1}, {2, 2, 1, 1}, {1, 1, 3, 2}, {2, 2, 2, 2},
                          {2, 2, 1, 3}, {2, 2, 3, 4}, {2, 2, 0, 4}, {1, 2, 2, 3}, {1, 2, 3, 4}};
    const int nlm = 84;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nsp=" << c.nsp << " nsc=" << c.nsc << " l=" << c.l << " rep=" << c.irep);
        auto a = test::random_matrix(spin_set_length(nlm, 2), 61u + static_cast<unsigned>(c.l));
        for (auto& v : a) v *= 0.5;
        const auto lines = write_rep(a, nlm, c.nsp, c.nsc, c.nsp, c.nsc, c.l, c.irep, 2);
        ASSERT_EQ(static_cast<int>(lines.size()), text_block_records(c.nsp, c.nsc, c.l, c.irep, 2));
        // The filling of 3.0 marks what the reader must leave alone: elements of another l, and
        // spin pairs beyond nsp and nsc, have to keep it exactly.
        std::vector<cplx> b(a.size(), cplx(3.0));
        HUB_READREP(b, nlm, c.nsp, c.nsc, c.l, c.irep, 2, lines);
        for (int t = 1; t <= 2; ++t)
            for (int s = 1; s <= 2; ++s)
                for (int e = 0; e < nlm; ++e) {
                    // With nsp = 1 and nsc = 2 the pairs (1,1) and (1,2) are stored, although the
                    // relativistic text has four quarters.
                    const bool read = t <= c.nsc && s <= c.nsp && e >= lblock_offset(c.l) && e < lblock_offset(c.l + 1);
                    const auto k = spin_set_index(nlm, e, s, t);
                    if (read) {
                        EXPECT_NEAR(std::abs(b[k] - a[k]), 0.0, 2e-7);
                    } else {
                        EXPECT_EQ(b[k], cplx(3.0));
                    }
                }
    }
}

TEST(TextBlocks, SingleSpinRelativisticQuartersKeepTheirOwnLabels) {
    const int nlm = 10;
    const auto a = test::random_matrix(spin_set_length(nlm, 2), 7);
    const auto lines = write_rep(a, nlm, 1, 2, 1, 2, 1, 4, 1);
    ASSERT_EQ(lines.size(), 16u);  // four quarters, not two
    EXPECT_EQ(lines[1].substr(37), "!  G6-1(1/2)");
    EXPECT_EQ(lines[5].substr(37), "!  G8-1(3/2)");  // half 2 under its own row labels
}

TEST(TextBlocks, RectangularBlocks) {
    const int la = 1, lb = 2;
    // Three p rows by five d columns for four spin blocks. The record count follows the rows, so
    // la alone enters text_block_records; the columns lengthen the line and move the label to 11 +
    // 4 * 12 + 2 = 61.
    std::vector<cplx> a(static_cast<std::size_t>(3 * 5 * 2 * 2), 0.0);
    std::ostringstream out;
    HUB_WRITEMAT(a, 2, 2, 2, 2, la, lb, 1, 1, out);
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "!     yz          zx          xy        x2-y2       3z2-1      REAL,Up-Up");
    EXPECT_EQ(lines[1].substr(61), "!      x    ");
    EXPECT_EQ(lines[3].substr(61), "!      z    ");

    for (int irep = 1; irep <= 4; ++irep) {
        auto m = test::random_matrix(a.size(), 70u + static_cast<unsigned>(irep));
        for (auto& v : m) v *= 0.5;
        std::ostringstream o;
        HUB_WRITEMAT(m, 2, 2, 2, 2, la, lb, irep, 2, o);
        const auto rec = lines_of(o.str());
        ASSERT_EQ(static_cast<int>(rec.size()), text_block_records(2, 2, la, irep, 2));
        std::vector<cplx> back(m.size());
        HUB_READMAT(back, 2, 2, la, lb, irep, 2, rec);
        EXPECT_LT(test::max_diff(back, m), 2e-7) << irep;
    }
}

TEST(TextBlocks, ReadersCheckHeadersAndRows) {
    const int nlm = 10;
    const auto a = test::random_matrix(spin_set_length(nlm, 2), 9);
    const auto cubic = write_rep(a, nlm, 2, 2, 2, 2, 1, 1, 2);
    std::vector<cplx> b(a.size());
    const TextSource src{"case.hub", 40};
    struct Case {
        std::vector<std::string> records;
        int irep, npart, nsp;
        std::string where, why;
    };
    auto short_row = cubic;
    short_row[6] = "  0.1000000  0.2000000  ! y";
    // A NaN, an infinity or an absurd magnitude in one element.
    auto with_value = [&](const char* v) {
        auto r = cubic;
        r[6] = std::string("  0.1000000  ") + v + "  0.3000000  ! y";
        return r;
    };
    const Case cases[] = {
        {cubic, 2, 2, 2, "case.hub, line 40", "expected the header \"!    -1           0          +1        REAL,Up-Up\""},
        {cubic, 1, 1, 2, "case.hub, line 44", "expected the header \"!     x           y           z        REAL,Dn-Dn\""},
        {cubic, 3, 2, 2, "case.hub, line 40", "expected the header"},
        {short_row, 1, 2, 2, "case.hub, line 46", "expected 3 numbers"},
        {std::vector<std::string>(cubic.begin(), cubic.begin() + 10), 1, 2, 2, "case.hub, line 50", "the block ends early"},
        {with_value("nan"), 1, 2, 2, "case.hub, line 46", "the value NaN is not a finite number"},
        {with_value("-inf"), 1, 2, 2, "case.hub, line 46", "the value -Infinity is not a finite number"},
        {with_value("1e308"), 1, 2, 2, "case.hub, line 46", "the value 1e+308 is not a finite number below 1e10 in magnitude"},
    };
    // records whose comments the caller has cut still read
    auto cut = cubic;
    // Headers begin with '!', so the cut leaves them empty. The reader accepts an empty header,
    // while one with different text is refused in the cases above.
    for (auto& r : cut) r = r.substr(0, r.find('!'));
    HUB_READREP(b, nlm, 2, 2, 1, 1, 2, cut, src);
    for (int t = 1; t <= 2; ++t)
        for (int s = 1; s <= 2; ++s)
            for (int e = 1; e < nlm; ++e) EXPECT_NEAR(std::abs(b[spin_set_index(nlm, e, s, t)] - a[spin_set_index(nlm, e, s, t)]), 0.0, 2e-7);
    // a null item of a row is 0, not the value above it in the row before
    const std::vector<std::string> with_null = {"!    -1           0          +1        REAL,Up-Up",
                                                "  1.0000000   2.0000000   3.0000000  !    -1    ",
                                                "  4.0000000 ,, 6.0000000  !     0    ",
                                                "  7.0000000   8.0000000   9.0000000  !    +1    "};
    // In code 2 the numbers reach their elements without mixing, so exact comparison works.
    // Comparing with a real number also demands a zero imaginary part, although b was filled with
    // complex values by the read before.
    HUB_READREP(b, nlm, 1, 1, 1, 2, 1, with_null, src);
    EXPECT_EQ(b[spin_set_index(nlm, lblock_index(1, 0, -1), 1, 1)], cplx(4.0));
    EXPECT_EQ(b[spin_set_index(nlm, lblock_index(1, 0, 0), 1, 1)], cplx(0.0));
    EXPECT_EQ(b[spin_set_index(nlm, lblock_index(1, 0, 1), 1, 1)], cplx(6.0));
    for (const auto& c : cases) {
        std::string printed;
        // The stop message itself is a single blank; the place and the reason go to the printed
        // output, which is therefore captured and searched.
        EXPECT_EQ(test::stop_message([&] { HUB_READREP(b, nlm, c.nsp, 2, 1, c.irep, c.npart, c.records, src); }, &printed), " ");
        EXPECT_NE(printed.find("Terminated in <HUB_READREP>:"), std::string::npos);
        EXPECT_NE(printed.find(c.where + ": " + c.why), std::string::npos) << printed;
    }
}

}  // namespace
}  // namespace harmonics
