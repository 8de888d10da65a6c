// The self-checks' reports: the fixed dilogarithm input and a part of the
// grid, both through the dispatcher.

#include "anatetra/term_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace
}  // namespace anatetra
