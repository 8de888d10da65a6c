// Record clean-up helpers: only characters 1..N are touched.
#include "kernels/charconv.h"

#include <gtest/gtest.h>

namespace {

using namespace kernels;

// The characters [ @ ` { sit directly next to the letter ranges in ASCII, so a bound that is off
// by one would change them. X is character 13 and stays a capital with N = 12.
TEST(TextRecords, LowerCaseFoldsOnlyCapitalsWithinN) {
    std::string text = "AbZ9+-_ [@`{XY";
    LOWER_CASE(text, 12);
    EXPECT_EQ(text, "abz9+-_ [@`{XY");
    LOWER_CASE(text, 0);
    EXPECT_EQ(text, "abz9+-_ [@`{XY");
}

// The five non-blank characters among the first nine move to the front and four blanks follow; X
// in column 10 neither moves nor counts.
TEST(TextRecords, SqueezeBlanksKeepsOrderAndPadsEnd) {
    std::string text = " lda + u X";
    SQUEEZE_BLANKS(text, 9);
    EXPECT_EQ(text, "lda+u    X");
    std::string blank(5, ' ');
    SQUEEZE_BLANKS(blank, 5);
    EXPECT_EQ(blank, "     ");
}

// A marker letter blanks the record only in column 1: the c of "cost" stays, while a "!" cuts from
// its own position onward.
TEST(TextRecords, CutComment) {
    struct Case {
        const char* record;
        const char* expected;
    };
    const Case cases[] = {
        {"C comment    ", "             "},
        {"c comment    ", "             "},
        {"* comment    ", "             "},
        {"! comment    ", "             "},
        {"key=1 ! note ", "key=1        "},
        {"key=1  cost  ", "key=1  cost  "},
    };
    for (const Case& c : cases) {
        std::string text = c.record;
        CUT_COMMENT(text, static_cast<int>(text.size()));
        EXPECT_EQ(text, c.expected) << c.record;
    }
    // a "!" after column N is outside the work
    std::string text = "ab  !x";
    CUT_COMMENT(text, 3);
    EXPECT_EQ(text, "ab  !x");
}

TEST(TextRecords, TrimLengthAndFirstNonblank) {
    EXPECT_EQ(TRIM_LENGTH("     ", 5), 0);
    EXPECT_EQ(TRIM_LENGTH("ab   x", 0), 0);
    EXPECT_EQ(TRIM_LENGTH("ab   x", 2), 2);
    EXPECT_EQ(TRIM_LENGTH("ab   x", 5), 2);
    EXPECT_EQ(TRIM_LENGTH("ab", 10), 2);  // past the end counts as blank
    // An all-blank text gives 1, the same result as a text starting with a non-blank, so the
    // caller can't tell the two apart.
    EXPECT_EQ(FIRST_NONBLANK("     ", 5), 1);
    EXPECT_EQ(FIRST_NONBLANK("   x ", 5), 4);
    // The x is in column 4, outside N = 3, so this counts as blank.
    EXPECT_EQ(FIRST_NONBLANK("   x ", 3), 1);
    EXPECT_EQ(FIRST_NONBLANK("x", -1), 1);
    int out = -1;
    TRIM_LENGTH(" a ", 3, out);
    EXPECT_EQ(out, 2);
    FIRST_NONBLANK(" a ", 3, out);
    EXPECT_EQ(out, 2);
}

TEST(TextRecords, CutCharBlanksFirstOccurrence) {
    // Starting from 1 shows that the flag is overwritten; a hit is reported as -1, not 1.
    int found = 1;
    std::string text = "dos fat dos";
    CUT_CHAR(found, text, 11, "dos", 3);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(text, "    fat dos");

    // a word ending in the last position (start LT - LW + 1)
    std::string tail = "band fsurf";
    CUT_CHAR(found, tail, 10, "fsurf", 5);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(tail, "band      ");

    // only TEXT(1:LT) is searched
    std::string limited = "band fsurf";
    // With LT = 9 the last start tried is 5, but the word begins at 6.
    CUT_CHAR(found, limited, 9, "fsurf", 5);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(limited, "band fsurf");

    // WORD longer than LW matches only if its extra characters are blank
    std::string padded = "ab cd";
    CUT_CHAR(found, padded, 5, "cd  ", 2);
    EXPECT_EQ(found, -1);
    // "ab" is still in the text, so only the extra x prevents a match.
    CUT_CHAR(found, padded, 5, "abx", 2);
    EXPECT_EQ(found, 0);

    std::string short_text = "ab";
    // A word longer than the searched range gives 0 without any comparison.
    CUT_CHAR(found, short_text, 2, "abc", 3);
    EXPECT_EQ(found, 0);
}

// All names are nine characters wide, the length of "September" and "Wednesday"; shorter ones
// carry trailing blanks.
TEST(TextRecords, DateNames) {
    std::array<std::string, 12> months;
    std::array<std::string, 7> days;
    SET_DATE_NAMES(months, days);
    EXPECT_EQ(months[0], "January  ");
    EXPECT_EQ(months[8], "September");
    EXPECT_EQ(months[11], "December ");
    EXPECT_EQ(days[0], "Monday   ");
    EXPECT_EQ(days[2], "Wednesday");
    EXPECT_EQ(days[6], "Sunday   ");
}

}  // namespace
