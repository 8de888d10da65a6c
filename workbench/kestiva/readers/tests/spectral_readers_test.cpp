/*
 * Tests the size and data passes of both spectral readers on files written to a temporary
 * directory. Most files come from spectral_text, so the expected sums can be rebuilt from term
 * with the weights worked out by hand; the marker cases and some damaged files are literal text. A
 * test usually writes a file, allocates SpectralSums for its last point index, runs a pass and
 * compares. Outputs start at values the file does not hold where a test must show whether a pass
 * wrote them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/unique_temp_path.h"
#include "kestiva_readers/spectral_readers.h"
#include "spectral_file.h"

namespace kestiva::readers {
namespace {

namespace fs = std::filesystem;
using testing::SpectralFileShape;
using testing::spectral_text;
using testing::term;
using testing::write_text;

// GoogleTest builds a new fixture object for every test, so dir_ is initialised anew each time;
// SetUp creates the directory and TearDown removes it with all files in it.
class SpectralReaders : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the full path, which the tests hand to the readers and look for in the messages.
    // Writing the same name again replaces the earlier file.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        write_text(path, text);
        return path;
    }
    fs::path dir_ = engine::testing::unique_temp_path("kestiva-readers");
};

// The marker is found after comment removal, folding and blank removal, in
// the first 64 columns of the first 100 lines, never on a comment line.
TEST_F(SpectralReaders, MarkerSearch) {
    // The header gives nrep = 1, nspin = 1, nlast = 2 and the limits -1 and 1; then comes one
    // degeneracy and three records of a frequency and eight numbers.
    const std::string body = " 1 1 2 -1.0 1.0\n 1\n -1 1 2 3 4 5 6 7 8\n 0 1 2 3 4 5 6 7 8\n 1 1 2 3 4 5 6 7 8\n";
    struct Case {
        const char* what;
        std::string before;  // lines before the marker
        std::string marker;
        bool found;
    };
    const std::string filler_99 = [] {
        std::string s;
        for (int i = 0; i < 99; ++i) s += "nothing here\n";
        return s;
    }();
    // The searched text "<section=data" has 13 characters, so after 51 blanks it ends at column 64
    // and after 52 at column 65. The closing bracket is not part of the search, which is why the
    // column 64 case can omit it.
    const Case cases[] = {
        {"upper case with a comment", "<FILE=REWFILE>\n", "<SECTION=DATA>   ! REW DATA:", true},
        {"blanks inside", "", "< SECTION = DATA >", true},
        {"on line 100", filler_99, "<section=data>", true},
        {"on line 101", filler_99 + "x\n", "<section=data>", false},
        {"ending beyond column 64", "", std::string(52, ' ') + "<section=data>", false},
        {"ending at column 64", "", std::string(51, ' ') + "<section=data", true},
        {"on a comment line", "", "c <section=data>", false},
        {"behind a '!'", "", "! <section=data>", false},
        {"missing", "<FILE=REWFILE>\n", "<section=ctrl>", false},
    };
    for (const Case& c : cases) {
        const std::string path = write("rew", c.before + c.marker + "\n" + body);
        // None of these starting values occurs in the body, so finding them afterwards proves that
        // a failed size pass left its outputs alone.
        int nlast = -7;
        double wfrom = 11, wto = 12;
        std::string why;
        VIZ_REWINFO(nlast, wfrom, wto, path, &why);
        if (c.found) {
            EXPECT_EQ(nlast, 2) << c.what << ": " << why;
            EXPECT_EQ(wfrom, -1.0) << c.what;
            EXPECT_EQ(wto, 1.0) << c.what;
        } else {
            EXPECT_EQ(nlast, -7) << c.what;
            EXPECT_EQ(wfrom, 11) << c.what;
            EXPECT_EQ(wto, 12) << c.what;
            EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
        }
        SpectralSums sums;
        // Sized from the known index 2, not from nlast, which is still -7 in the cases without a
        // marker.
        sums.allocate(2);
        int error = -1;
        VIZ_REWDATA(nlast, 0, 0, ALL, ALL, sums, error, path);
        EXPECT_EQ(error, c.found ? 0 : 1) << c.what;
    }
}

TEST_F(SpectralReaders, SizePassesProposeTheLimits) {
    SpectralFileShape imw;
    imw.nlast = 5;
    imw.first = 0.0314;
    imw.last = 3.5;
    imw.bandwidth = 2.0;
    // The upper limit is 5 x 2.0 = 10. The lower one is 0 and not the file's 0.0314, so the
    // header's own limits are seen to be ignored here.
    int nlast = 0;
    double wfrom = 7, wto = 7;
    VIZ_IMWINFO(nlast, wfrom, wto, write("a.imw", spectral_text(imw)));
    EXPECT_EQ(nlast, 5);
    EXPECT_EQ(wfrom, 0.0);
    EXPECT_EQ(wto, 10.0);

    // For real frequencies the header's first and last values come back unchanged.
    SpectralFileShape rew;
    rew.imaginary = false;
    rew.nlast = 8;
    rew.first = -2.5;
    rew.last = 2.5;
    VIZ_REWINFO(nlast, wfrom, wto, write("a.rew", spectral_text(rew)));
    EXPECT_EQ(nlast, 8);
    EXPECT_EQ(wfrom, -2.5);
    EXPECT_EQ(wto, 2.5);
}

// Weights of the data pass: lrep(r) when every representation is summed,
// and each spin once when every spin is summed (the sum over the model's
// states; the known-answer check is RealEngine's summed spectral weight).
TEST_F(SpectralReaders, DataPassWeights) {
    SpectralFileShape shape;
    shape.imaginary = false;
    shape.nrep = 2;
    shape.nspin = 2;
    shape.lrep = {3, 2};
    shape.nlast = 4;
    shape.first = -1;
    shape.last = 1;
    const std::string path = write("w.rew", spectral_text(shape));

    struct Case {
        int rep, spin;
        // expected weight of (spin s, representation r)
        double weight[2][2];
    };
    // Summing everything gives 3 + 2 + 3 + 2 = 10 states. Picking representation 2 gives weight 1,
    // not its degeneracy 2. Selectors of 3 match nothing in a file with two of each: the pass
    // still succeeds, with zero states and zero sums.
    const Case cases[] = {
        {ALL, ALL, {{3, 2}, {3, 2}}},
        {2, 1, {{0, 1}, {0, 0}}},
        {ALL, 2, {{0, 0}, {3, 2}}},
        {1, ALL, {{1, 0}, {1, 0}}},
        {3, ALL, {{0, 0}, {0, 0}}},
        {ALL, 3, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SpectralSums sums;
        sums.allocate(4);
        int nlast = 0, error = -1;
        VIZ_REWDATA(nlast, 0, 0, c.rep, c.spin, sums, error, path);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(nlast, 4);
        for (int p = 0; p <= 4; ++p) {
            // Five points from -1 to 1 lie 0.5 apart.
            EXPECT_NEAR(sums.frequency[p], -1.0 + 0.5 * p, 1e-12);
            double expect[8] = {}, states = 0;
            for (int s = 1; s <= 2; ++s)
                for (int r = 1; r <= 2; ++r) {
                    states += c.weight[s - 1][r - 1];
                    for (int k = 0; k < 8; ++k) expect[k] += c.weight[s - 1][r - 1] * term(p, s, r, k);
                }
            // Del and Sig are one orbital's: the mean over the states summed.
            for (int k = 4; k < 8; ++k) expect[k] = states > 0 ? expect[k] / states : 0.0;
            // The weights are small whole numbers, which a double adds without rounding, so exact
            // equality holds.
            EXPECT_EQ(sums.states, states);
            // Listed in the file's order, Re before Im, to line up with k in term.
            const double got[8] = {sums.re_gff[p], sums.im_gff[p], sums.re_gcc[p], sums.im_gcc[p],
                                   sums.re_del[p], sums.im_del[p], sums.re_sig[p], sums.im_sig[p]};
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(got[k], expect[k], 1e-9) << "rep " << c.rep << " spin " << c.spin << " point " << p
                                                     << " number " << k;
        }
    }
}

// The layout of a point's numbers over lines, CR LF line ends and both file
// kinds give the same sums.
TEST_F(SpectralReaders, LineLayoutDoesNotMatter) {
    // Filled by the first of the 12 combinations; the others are compared with it.
    SpectralSums reference;
    for (const bool imaginary : {true, false})
        for (const int per_line : {1, 4, 1000})
            for (const char* eol : {"\n", "\r\n"}) {
                SpectralFileShape shape;
                shape.imaginary = imaginary;
                shape.nrep = 2;
                shape.lrep = {1, 3};
                shape.nspin = 2;
                shape.per_line = per_line;
                shape.eol = eol;
                const std::string path = write("l", spectral_text(shape));
                SpectralSums sums;
                sums.allocate(shape.nlast);
                int nlast = 0, error = -1;
                std::string why;
                (imaginary ? VIZ_IMWDATA : VIZ_REWDATA)(nlast, 0, 0, ALL, ALL, sums, error, path, &why);
                ASSERT_EQ(error, 0) << why;
                if (reference.frequency.empty()) {
                    reference = sums;
                    continue;
                }
                // Column 0 is the frequency and is left out. The other eight must match exactly,
                // since term does not depend on the axis, the line length or the line ends.
                for (std::size_t c = 1; c < 9; ++c)
                    EXPECT_EQ(*sums.columns()[c], *reference.columns()[c]) << per_line << " per line, column " << c;
            }
}

// One point is data: a header whose last point index is 0 reads its point.
TEST_F(SpectralReaders, OnePointIsRead) {
    SpectralFileShape shape;
    shape.nlast = 0;
    // Seven decimals, so the file's number format keeps the value whole and the tight tolerance
    // below can hold.
    shape.first = 0.0314159;
    const std::string path = write("one.imw", spectral_text(shape));
    int nlast = -1;
    double wfrom = 0, wto = 0;
    VIZ_IMWINFO(nlast, wfrom, wto, path);
    ASSERT_EQ(nlast, 0);
    SpectralSums sums;
    sums.allocate(nlast);
    int error = -1;
    VIZ_IMWDATA(nlast, 0, 0, ALL, ALL, sums, error, path);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(sums.frequency[0], 0.0314159, 1e-12);
    // With one state of weight 1 the mean is the file's own number, -2.9882.
    EXPECT_NEAR(sums.im_sig[0], term(0, 1, 1, 7), 1e-12);
}

// A file rewritten with more points than the arrays were made for is
// refused without touching the arrays beyond their size; damaged files end
// the pass with the error flag and a message naming the file.
TEST_F(SpectralReaders, ChangedAndDamagedFilesAreRefused) {
    SpectralFileShape shape;
    shape.nlast = 6;
    const std::string text = spectral_text(shape);
    const std::string grown = write("grown.imw", text);
    SpectralSums sums;
    // Room for points 0..3, while the file holds 0..6. The refusal must come before any point is
    // stored, and the message names the 7 points found.
    sums.allocate(3);
    int nlast = 3, error = 0;
    std::string why;
    VIZ_IMWDATA(nlast, 0, 0, ALL, ALL, sums, error, grown, &why);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(sums.capacity(), 4u);
    EXPECT_NE(why.find("7 points"), std::string::npos) << why;

    // Starting at size - 2 skips the final line end and finds the one before the last line. With
    // four numbers per line, that line holds just the ninth number of the last record, so cutting
    // there leaves the record one number short.
    const std::size_t last_point = text.rfind("\n", text.size() - 2);
    std::string bad_number = text;
    // The last number, term(6, 1, 1, 7) = 0.0118, is printed as 0.0118000 and becomes x.yz18000.
    bad_number.replace(bad_number.find_last_of(' ') + 1, 4, "x.yz");
    struct Case {
        const char* what;
        std::string text;
    };
    // The first two cases damage the last record only; the others fail in the header, the
    // degeneracies or the search for the marker.
    const Case cases[] = {
        {"ends early", text.substr(0, last_point + 1)},
        {"text for a number", bad_number},
        {"negative point index", "<section=data>\n 1 1 -1 0 1 2\n 1\n"},
        {"spin count 3", "<section=data>\n 1 3 0 0 1 2\n 1\n 0 1 2 3 4 5 6 7 8\n"},
        {"no degeneracies", "<section=data>\n 1 1 0 0 1 2\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const std::string path = write("bad.imw", c.text);
        SpectralSums s;
        s.allocate(6);
        int n = -5, e = 0;
        VIZ_IMWDATA(n, 0, 0, ALL, ALL, s, e, path, &why);
        EXPECT_EQ(e, 1) << c.what;
        EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
        int size = -5;
        double wfrom = 1, wto = 2;
        VIZ_IMWINFO(size, wfrom, wto, path);
        // The size pass stops after the degeneracies, so damage in the last record does not reach
        // it and it reports the header's values.
        if (std::string(c.what) == "ends early" || std::string(c.what) == "text for a number") continue;
        EXPECT_EQ(size, -5) << c.what;
        EXPECT_EQ(wfrom, 1) << c.what;
    }
    // A file that does not exist is reported through the error flag too, not by an exception.
    int n = 0, e = 0;
    VIZ_REWDATA(n, 0, 0, ALL, ALL, sums, e, (dir_ / "missing.rew").string(), &why);
    EXPECT_EQ(e, 1);
}

}  // namespace
}  // namespace kestiva::readers
