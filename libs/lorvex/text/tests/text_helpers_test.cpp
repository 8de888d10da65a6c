// Checks, lower-casing, word counting and the alphabetic order of names.

#include "lorvex/conversions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The function edits its argument, so both the return value and the remaining text are checked.
// "-1.5" loses the sign and the point, leaves "15" and gives 0. An empty text has nothing to
// remove and gives 1.
TEST(CheckStringNumerical, StripsNonDigitsAndSaysWhetherAnyWentAway) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"0123", "0123", 1}, {"", "", 1}, {"-1.5", "15", 0}, {"a b", "", 0},
    };
    for (const auto& [in, out, result] : cases) {
        std::string text = in;
        EXPECT_EQ(lorvex::CheckStringNumerical(text), result) << in;
        EXPECT_EQ(text, out) << in;
    }
}

// Only the set of characters is tested, not whether they form a number: "1-2.3.4" passes, while
// "1e5" fails on the letter.
TEST(VerifyStringNumerical, AcceptsOnlyDigitsPointAndSignsInAnyOrder) {
    const std::pair<const char*, int> cases[] = {
        {"", 1}, {"1-2.3.4", 1}, {"+.5", 1}, {"1e5", 0}, {"1 2", 0}, {"1,5", 0},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(lorvex::VerifyStringNumerical(text), result) << text;
}

// '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range one too wide would change them.
// The bytes C3 84 are a UTF-8 capital outside ASCII and must stay as they are.
TEST(ConvertToLowCase, FoldsOnlyAsciiCapitals) {
    std::string text = "Nkpt=10 <SECTION=Ctrl> \xC3\x84Z@[";
    lorvex::ConvertToLowCase(text);
    EXPECT_EQ(text, "nkpt=10 <section=ctrl> \xC3\x84z@[");
}

TEST(CheckSubStringInString, CountsAndBlanksEachOccurrence) {
    const std::tuple<const char*, const char*, int, const char*> cases[] = {
        {"ab", "xabyab", 2, "x  y  "},
        {"aa", "aaa", 1, "  a"},  // a blanked match is not counted again
        {"-up", "Fe@1-up::3d", 1, "Fe@1   ::3d"},
        {"-dn", "Fe@1-UP::3d-DN", 0, "Fe@1-UP::3d-DN"},  // case-sensitive
        {"abcd", "abc", 0, "abc"},
        {"", "abc", 0, "abc"},
        {"c", "abc", 1, "ab "},  // a match in the last position
    };
    for (const auto& [word, in, count, out] : cases) {
        std::string text = in;
        EXPECT_EQ(lorvex::CheckSubStringInString(word, text), count) << word << " in " << in;
        EXPECT_EQ(text, out) << word << " in " << in;
    }
}

TEST(OrderingAlphabet, HasSeventyTwoCharactersWithInterleavedLetters) {
    // Larger than the alphabet and zero-filled, so that a write beyond the 72 characters would
    // show.
    std::array<char, 80> letters{};
    int count = 0;
    lorvex::GetEnglishAlphabet(letters, count);
    ASSERT_EQ(count, 72);
    const std::string alphabet(letters.data(), 72);
    // Ten signs take codes 0 to 9 and the digits 10 to 19. Letters follow in pairs from 20, so 'A'
    // is 20, 'a' 21 and 'z' 71.
    EXPECT_EQ(alphabet.substr(0, 20), " _.!@#$%/\\0123456789");
    EXPECT_EQ(alphabet.substr(20, 4), "AaBb");
    EXPECT_EQ(alphabet.substr(68), "YyZz");
    EXPECT_EQ(letters[72], '\0');  // nothing written past the alphabet

    // One element more than the text has characters: the extra one receives -1 and does not make
    // the result 0.
    std::vector<int> codes(6, 99);
    EXPECT_EQ(lorvex::AlphabeticStringNumbering(" 0Aaz", codes), 1);
    EXPECT_EQ(codes, (std::vector<int>{0, 10, 20, 21, 71, -1}));

    codes.assign(4, 99);
    // The comma is outside the alphabet and gets -1, which turns the result to 0, yet coding goes
    // on and 'b' still gets 23.
    EXPECT_EQ(lorvex::AlphabeticStringNumbering("a,b", codes), 0);
    EXPECT_EQ(codes, (std::vector<int>{21, -1, 23, -1}));

    std::vector<int> one{99};
    EXPECT_EQ(lorvex::AlphabeticStringNumbering("", one), 1);
    EXPECT_EQ(one[0], -1);

    // A text shorter than the codes asks for counts as holding no character
    // of the alphabet there.
    codes.assign(4, 99);
    EXPECT_EQ(lorvex::AlphabeticStringNumbering("a", codes), 0);
    EXPECT_EQ(codes, (std::vector<int>{21, -1, -1, -1}));
}

// The result is 1 when the first text comes first, 0 when the second does, and -1 for equal texts
// or a character outside the alphabet, such as the comma or the tab. Codes decide the order: 'Z'
// (70) comes after 'a' (21), and '_' (1) before '.' (2).
TEST(OrderStrings, LetterFirstCapitalBeforeSmallPrefixFirst) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"Abc", "abc", 1},  {"ab", "abc", 1},   {"b", "a", 0},       {"abc", "abc", -1},
        {"abc", "ab", 0},   {"", "a", 1},       {"", "", -1},        {"Zebra", "apple", 0},
        {"B", "a", 0},      {"a1", "aA", 1},    {"a_b", "a.b", 1},   {"a b", "a_b", 1},
        {"a,b", "c", -1},   {"c", "a\tb", -1},
    };
    for (const auto& [a, b, result] : cases) EXPECT_EQ(lorvex::OrderStrings(a, b), result) << a << " vs " << b;
}

}  // namespace
