// Splitting texts into fields and cleaning lines of input.

#include "lorvex/text_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ReadStringInfo gives the index of the last field, hence n + 1 elements. A text without fields
// gives -1, so the vector is empty and ReadStringData stores nothing.
std::vector<std::string> split(const std::string& text, char separator) {
    const int n = lorvex::ReadStringInfo(text, separator);
    std::vector<std::string> fields(static_cast<std::size_t>(n + 1));
    lorvex::ReadStringData(text, n, fields, separator);
    return fields;
}

struct SplitCase {
    const char* text;
    char separator;
    std::vector<std::string> fields;
};

// The count and the stored fields are checked against the same list, since both functions must cut
// a text alike. For "a||b" the expected index is 1, and the empty stretch between the bars yields
// no field.
TEST(ReadStringInfoAndData, RunsOfSeparatorsCountAsOne) {
    const SplitCase cases[] = {
        {"a|b|c|d|e|f", '|', {"a", "b", "c", "d", "e", "f"}},
        {"a||b", '|', {"a", "b"}},
        {"|a|", '|', {"a"}},
        {"", '|', {}},
        {"|||", '|', {}},
        {"\r\n", '|', {}},
        // A line end stays with the field it ends; one before a field is skipped.
        {"a|b\r\n", '|', {"a", "b\r\n"}},
        {"\r\na|\r\nb", '|', {"a", "b"}},
        {"a b|c", ' ', {"a", "b|c"}},
        {"w|s|a|c|l|b", '|', {"w", "s", "a", "c", "l", "b"}},
        {"(1.0,2.0)", ')', {"(1.0,2.0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lorvex::ReadStringInfo(c.text, c.separator), static_cast<int>(c.fields.size()) - 1) << c.text;
        EXPECT_EQ(split(c.text, c.separator), c.fields) << c.text;
    }
}

TEST(ReadStringInfoAndData, ZeroCharactersBeforeAFieldAreSkipped) {
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first zero character and hold just "a|".
    const std::string text("a|\0\0b", 5);
    EXPECT_EQ(lorvex::ReadStringInfo(text, '|'), 1);
    EXPECT_EQ(split(text, '|'), (std::vector<std::string>{"a", "b"}));
}

TEST(ReadStringData, FillsOnlyUpToNAndTheArraysEnd) {
    // The old texts make it visible which elements were left untouched.
    std::vector<std::string> fields{"old0", "old1", "old2"};
    lorvex::ReadStringData("a|b|c", 1, fields, '|');
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "old2"}));

    fields = {"old0", "old1", "old2"};
    // A negative n, which is what ReadStringInfo returns for a text without fields, stores
    // nothing.
    lorvex::ReadStringData("a|b|c", -1, fields, '|');
    EXPECT_EQ(fields, (std::vector<std::string>{"old0", "old1", "old2"}));

    fields = {"old0", "old1", "old2"};
    lorvex::ReadStringData("a", 2, fields, '|');  // fewer fields than asked
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "old1", "old2"}));

    std::vector<std::string> two{"old0", "old1"};
    // n = 3 asks for four fields, but the span has two elements, so storing stops after "b".
    lorvex::ReadStringData("a|b|c|d", 3, two, '|');  // n beyond the array
    EXPECT_EQ(two, (std::vector<std::string>{"a", "b"}));
}

TEST(WordSplitting, BlanksAndCommasSeparate) {
    // Three words give 2, the index of the last one; blanks around a comma do not make extra
    // words.
    EXPECT_EQ(lorvex::ReadStringNumericalInfo("1, 2 ,3"), 2);
    EXPECT_EQ(lorvex::ReadStringNumericalInfo(" , ,, "), -1);
    EXPECT_EQ(lorvex::ReadStringNumericalInfo("1\t2"), 0);  // a tab does not separate

    std::vector<std::string> words(4, "old");
    // Four words are asked for and three exist, so the last element keeps its old text.
    lorvex::ReadStringCharacterData("x, y  z", 3, words);
    EXPECT_EQ(words, (std::vector<std::string>{"x", "y", "z", "old"}));
}

TEST(ReadStringNumericalData, ReadsEachWordAndReportsAnyThatFails) {
    std::vector<double> values(4, -1.0);
    // A failing word does not stop the reading: "x" stores 0.0 in its own place, 3 still lands at
    // index 2, and the failure shows only in the result.
    EXPECT_EQ(lorvex::ReadStringNumericalData("1 x 3", 2, values), 0);
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.0, 3.0, -1.0}));

    values.assign(4, -1.0);
    // An exponent may be written with 'd' as well as 'e', so "1.5d0" reads as 1.5.
    EXPECT_EQ(lorvex::ReadStringNumericalData("1.5d0,-2e1 ,3", 2, values), 1);
    EXPECT_EQ(values, (std::vector<double>{1.5, -20.0, 3.0, -1.0}));

    values.assign(2, -1.0);
    // With n = -1 nothing is asked for, which counts as success.
    EXPECT_EQ(lorvex::ReadStringNumericalData("", -1, values), 1);
    EXPECT_EQ(lorvex::ReadStringNumericalData("7 8 9", 2, values), 1);  // n beyond the array
    EXPECT_EQ(values, (std::vector<double>{7.0, 8.0}));
}

// '*' makes a comment only as the very first character, so " *x" is kept, whereas '!' cuts the
// text wherever it first stands. Blanks before the '!' remain.
TEST(RemoveComments, OnlyStarAndBangMakeComments) {
    const std::pair<const char*, const char*> cases[] = {
        {"ab ! c", "ab "}, {"*abc", ""},   {"!abc", ""},         {"c abc", "c abc"},
        {"", ""},          {" *x ! y", " *x "}, {"a=1 ! b ! c", "a=1 "},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        lorvex::RemoveComments(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(RemoveBlanksAndContinuations, JoinsAValueContinuedOverLines) {
    std::string text = "a b\r\nc";
    lorvex::RemoveBlanksAndContinuations(text);
    EXPECT_EQ(text, "abc");

    // The tab survives: only blanks, CR and LF are taken out.
    text = " 1,\t2 \n";
    lorvex::RemoveBlanksAndContinuations(text);
    EXPECT_EQ(text, "1,\t2");
}

}  // namespace
