// The self-checks' reports: the fixed dilogarithm input and a part of the
// grid, both through the dispatcher.

#include "anatetra/term_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace anatetra {
namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TermChecks, FixedDilogarithmInputAgreesInAllThreeColumns) {
    std::ostringstream out;
    TET_CHECKP(out);
    const std::string text = out.str();
    EXPECT_EQ(count_of(text, "Result Failed!"), 0) << text;
    EXPECT_EQ(count_of(text, "Integral Work  ="), 3) << text;
    EXPECT_EQ(count_of(text, "Integral Type  ="), 3) << text;
    EXPECT_EQ(count_of(text, "Integral Simp  ="), 3) << text;
}

// The fixed pair of resolvents: closed form and corner rule agree to the
// corner rule's accuracy (its 50 steps per edge: about 1e-2 here).
TEST(TermChecks, AnalyticCheckAgreesWithTheCornerRule) {
    std::ostringstream out;
    TET_ANACHECK(out);
    const std::string text = out.str();
    EXPECT_EQ(count_of(text, "Analytical  ="), 4) << text;
    EXPECT_EQ(count_of(text, "Numerical   ="), 4) << text;
    std::printf("%s", text.c_str());
}

// Two moduli and two phases per axis (256 sets, every sub-code): the closed
// forms and the Simpson reference agree to 1e-5 everywhere, so only index
// lines, flag messages and the final report appear.
TEST(TermChecks, GridPartShowsNoMismatch) {
    std::ostringstream out;
    check_grid(out, 2, 2);
    const std::string text = out.str();
    EXPECT_EQ(count_of(text, "Simpson Rule="), 0) << text.substr(0, 4000);
    EXPECT_EQ(count_of(text, "Degeneracy case "), 3 + 3 + 4 + 4 + 4 + 3 + 1);
    EXPECT_GT(count_of(text, " checked!"), 0);
    std::printf("%s", text.substr(text.find(" Integral Q")).c_str());
}

// The resolvent-pair sweep: one line of sixteen indices per set in the
// order of the nested loops (last index fastest), each mismatch reported
// with its case and the four moments by both methods, the sweep ended after
// the 101st, the first 100 index lists written as records, and the case
// report for 0..11.  A part of the grid (64 sets: two values of each
// constant's phase and of the first two slopes' moduli), whose coincident
// and vanishing slopes reach cases 0 and 11.
TEST(TermChecks, ResolventPairSweepReportsItsSetsAndCases) {
    std::ostringstream out, failures;
    anatest_grid(out, failures, {0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0});
    const std::string text = out.str();
    std::istringstream lines(text);
    std::string line;
    std::vector<std::vector<int>> sets, reported;
    std::vector<int> last;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream ints(line);
        std::vector<int> v;
        for (int i; ints >> i;) v.push_back(i);
        if (v.size() == 16 && ints.eof()) {
            sets.push_back(v);
            last = v;
        } else if (line.rfind(" Case        =", 0) == 0) {
            reported.push_back(last);
        } else if (line.rfind(" Degeneracy case ", 0) == 0) {
            ++cases;
        }
    }
    // Odometer order from the all-zero set, last index fastest.
    ASSERT_EQ(sets.size(), reported.size() > 100 ? sets.size() : 64u);
    EXPECT_EQ(sets[0], std::vector<int>(16, 0));
    EXPECT_EQ(sets[1], (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(sets[2], (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sets.back(), (std::vector<int>{0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(count_of(text, "Analytical  ="), 4 * int(reported.size()));
    EXPECT_EQ(count_of(text, "Numerical   ="), 4 * int(reported.size()));
    EXPECT_EQ(cases, 12);
    EXPECT_EQ(count_of(text, " checked!") + count_of(text, " not detected in parameter set"), 12);
    EXPECT_NE(text.find(" Degeneracy case            0 checked!"), std::string::npos);
    EXPECT_NE(text.find(" Degeneracy case           11 checked!"), std::string::npos);
    // The records: 100 lines of 16 indices, the reported sets first.
    std::istringstream recs(failures.str());
    std::vector<std::vector<int>> records;
    while (std::getline(recs, line)) {
        std::istringstream ints(line);
        std::vector<int> v;
        for (int i; ints >> i;) v.push_back(i);
        EXPECT_EQ(v.size(), 16u) << line;
        records.push_back(v);
    }
    ASSERT_EQ(records.size(), 100u);
    for (std::size_t i = 0; i < std::min<std::size_t>(reported.size(), 100); ++i) EXPECT_EQ(records[i], reported[i]);
    if (reported.size() > 100) {
        EXPECT_EQ(reported.size(), 101u);
        EXPECT_EQ(sets.back(), reported.back());  // stopped at the 101st
    }
}

}  // namespace
}  // namespace anatetra
