// Finding sections and reading keywords from the lines of an engine file.

#include "lorvex/section_find.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

struct Extent {
    int first = -9;
    int length = -9;
    int found_length = -9;
    friend bool operator==(const Extent&, const Extent&) = default;
};

std::ostream& operator<<(std::ostream& out, const Extent& e) {
    return out << "{" << e.first << ", " << e.length << ", " << e.found_length << "}";
}

Extent find_section(const std::vector<std::string>& lines, const std::string& header) {
    Extent e;
    lorvex::FindSect(lines, static_cast<int>(lines.size()), e.first, e.length, e.found_length, header,
                     "<section=", "ok");
    return e;
}

TEST(FindSect, SectionRunsToTheNextSectionMark) {
    const std::vector<std::string> lines{"<section=ctrl", "nkpt=10", "<section=dirs"};
    EXPECT_EQ(find_section(lines, "<section=ctrl"), (Extent{1, 2, 2}));
    EXPECT_EQ(find_section(lines, "<section=dirs"), (Extent{3, 1, 1}));
    EXPECT_EQ(find_section(lines, "<section=sort"), (Extent{1, 1, 0}));
    EXPECT_EQ(find_section({}, "<section=ctrl"), (Extent{1, 1, 0}));
}

TEST(FindSect, RecordsAreLowerCasedAndCutAtColumn150) {
    const std::vector<std::string> lines{
        "input=modern",
        "<SECTION=CTRL>               ! CONTROL PARAMETERS:",
        "nkpt=10",
        "<Section=Dirs>",
    };
    EXPECT_EQ(find_section(lines, "<section=ctrl"), (Extent{2, 2, 2}));
    EXPECT_EQ(lines[1], "<SECTION=CTRL>               ! CONTROL PARAMETERS:");  // untouched

    // The last start column of a 13-character header is 137.
    const std::string at137 = std::string(136, ' ') + "<section=ctrl";
    const std::string at140 = std::string(139, ' ') + "<section=ctrl";
    EXPECT_EQ(find_section({"x", at137}, "<section=ctrl"), (Extent{2, 1, 1}));
    EXPECT_EQ(find_section({"x", at140}, "<section=ctrl"), (Extent{1, 1, 0}));
}

TEST(FindSect, CountLimitsTheLinesSearched) {
    const std::vector<std::string> lines{"<section=ctrl", "a=1", "b=2", "<section=dirs"};
    Extent e;
    lorvex::FindSect(lines, 2, e.first, e.length, e.found_length, "<section=dirs", "<section=", "ok");
    EXPECT_EQ(e, (Extent{1, 1, 0}));
    lorvex::FindSect(lines, 3, e.first, e.length, e.found_length, "<section=ctrl", "<section=", "ok");
    EXPECT_EQ(e, (Extent{1, 3, 3}));
    lorvex::FindSect(lines, 99, e.first, e.length, e.found_length, "<section=ctrl", "<section=", "ok");
    EXPECT_EQ(e, (Extent{1, 3, 3}));
}

// One FindChar call with the caller's usual settings, its results gathered.
struct KeywordRead {
    std::vector<int> integers;
    std::vector<double> reals;
    std::string value = "untouched";
    std::string message = "unchanged";
    bool has_hash = true;
    bool has_question = true;
    bool read = true;
    bool not_found = false;
    bool write_back = true;
    int error = -1;
};

enum class Want { text, integers, reals };

KeywordRead find_char(std::vector<std::string>& lines, const std::string& keyword, Want want, int count = 1,
                      int squeeze = 0) {
    KeywordRead r;
    r.integers.assign(static_cast<std::size_t>(count), -99);
    r.reals.assign(static_cast<std::size_t>(count), -99.0);
    double re = 0.0;
    double im = 0.0;
    lorvex::FindChar(lines, static_cast<int>(lines.size()), 0, keyword, r.integers, count,
                     want == Want::integers ? 1 : 0, r.reals, count, want == Want::reals ? 1 : 0, &re, &im,
                     0, 0, r.value, 0, squeeze, "", r.has_hash, r.has_question, r.read, r.not_found,
                     r.write_back, r.error, r.message);
    return r;
}

bool all_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

TEST(FindChar, TwoItemsOnOneLineInEitherOrder) {
    for (const bool ef_first : {false, true}) {
        std::vector<std::string> lines{"nsort=2; ef=0.5"};
        KeywordRead nsort;
        KeywordRead ef;
        if (ef_first) ef = find_char(lines, "ef", Want::reals);
        nsort = find_char(lines, "nsort", Want::integers);
        if (!ef_first) ef = find_char(lines, "ef", Want::reals);

        EXPECT_EQ(nsort.integers[0], 2);
        EXPECT_EQ(ef.reals[0], 0.5);
        for (const KeywordRead* r : {&nsort, &ef}) {
            EXPECT_TRUE(r->read);
            EXPECT_FALSE(r->not_found);
            EXPECT_FALSE(r->has_hash);
            EXPECT_FALSE(r->has_question);
            EXPECT_TRUE(r->write_back);  // never touched
            EXPECT_EQ(r->error, 0);
            EXPECT_EQ(r->message, "unchanged");
        }
        EXPECT_TRUE(all_blank(lines[0])) << '"' << lines[0] << '"';
    }
}

TEST(FindChar, ReadingAgainGivesTheNextOccurrence) {
    std::vector<std::string> lines{"! nkpt=99 in a comment", "NKPT = 10", "nkpt=20 ! nkpt=30"};
    EXPECT_EQ(find_char(lines, "nkpt", Want::integers).integers[0], 10);
    EXPECT_EQ(find_char(lines, "nkpt", Want::integers).integers[0], 20);
    const KeywordRead third = find_char(lines, "nkpt", Want::integers);
    EXPECT_FALSE(third.read);
    EXPECT_TRUE(third.not_found);
    EXPECT_EQ(third.error, 0);
    EXPECT_EQ(third.value, "untouched");
    EXPECT_EQ(third.integers[0], -99);
}

TEST(FindChar, ValueContinuesOnFollowingLinesUpToTheirSemicolon) {
    std::vector<std::string> lines{"axis=1 0", "0; b=2"};
    const KeywordRead axis = find_char(lines, "axis", Want::reals, 3);
    EXPECT_TRUE(axis.read);
    EXPECT_EQ(axis.reals, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_TRUE(all_blank(lines[0]));
    EXPECT_EQ(lines[1], "   b=2");
    EXPECT_EQ(find_char(lines, "b", Want::integers).integers[0], 2);
    EXPECT_TRUE(all_blank(lines[1]));
}

TEST(FindChar, ReadingErrors) {
    std::vector<std::string> no_next{"axis=1 0"};
    KeywordRead r = find_char(no_next, "axis", Want::reals, 3);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.message, "Error during read");
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(r.not_found);

    std::vector<std::string> no_equals{"nkpt 10", "x=1"};
    r = find_char(no_equals, "nkpt", Want::integers);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.message, "Error during read");
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(r.not_found);

    // An "=" before the keyword does not count.
    std::vector<std::string> equals_before{"x= nkpt"};
    EXPECT_EQ(find_char(equals_before, "nkpt", Want::integers).error, 1);
}

TEST(FindChar, NumbersAndTexts) {
    std::vector<std::string> lines{"nlev=2.6; nbad=abc; title = Fe  bcc ;", "fermi=-0.5d0,1e-7"};
    EXPECT_EQ(find_char(lines, "nlev", Want::integers).integers[0], 3);

    const KeywordRead bad = find_char(lines, "nbad", Want::integers);
    EXPECT_TRUE(bad.read);  // a word that is not a number reads as 0
    EXPECT_EQ(bad.integers[0], 0);

    const KeywordRead fermi = find_char(lines, "fermi", Want::reals, 2);
    EXPECT_EQ(fermi.reals, (std::vector<double>{-0.5, 1e-7}));
    EXPECT_EQ(fermi.value, "-0.5d0,1e-7");

    std::vector<std::string> copy = lines;
    EXPECT_EQ(find_char(copy, "title", Want::text).value, " Fe  bcc ");
    EXPECT_EQ(find_char(lines, "title", Want::text, 1, 1).value, "Febcc");
}

TEST(FindChar, StoresNoMoreThanTheCallersArrays) {
    std::vector<std::string> lines{"w=1 2 3"};
    std::vector<double> one{-1.0};
    std::vector<int> none;
    std::string value;
    std::string message;
    bool hash = false, question = false, read = false, not_found = true, write_back = false;
    int error = 0;
    lorvex::FindChar(lines, 1, 0, "w", none, 0, 0, one, 3, 1, nullptr, nullptr, 0, 0, value, 0, 0, "", hash,
                     question, read, not_found, write_back, error, message);
    EXPECT_TRUE(read);
    EXPECT_EQ(one[0], 1.0);
}

}  // namespace
