// LOCATE_SECTION on small keyword files.
#include "kernels/section_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kernels::LOCATE_SECTION;
using kernels::SectionExtent;

// Records as a reader holds them: 150 characters, blank padded.
std::vector<std::string> records(std::initializer_list<std::string> lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string r = line.substr(0, 150);
        r.resize(150, ' ');
        out.push_back(r);
    }
    return out;
}

const std::vector<std::string> kIni = records({
    "<FILE=INIFILE,INPUT=MODERN>",
    "<SECTION=CTRL>               ! CONTROL PARAMETERS:",
    " lift = scf ;  method = 1",
    " fulpot = 0",
    "<Section=Iter>",
    " niter1 = 15",
    "<section=ctrlx>  ! a longer name starting with ctrl",
    "<section=mesh>",
    " nk = 8",
});

SectionExtent locate(const std::vector<std::string>& lines, const std::string& name) {
    return LOCATE_SECTION(lines, "<section=" + name, "<section=", "ok");
}

void expect_extent(const SectionExtent& e, int istart, int nsec1, int nsec) {
    EXPECT_EQ(e.ISTART, istart);
    EXPECT_EQ(e.NSEC1, nsec1);
    EXPECT_EQ(e.NSEC, nsec);
}

TEST(LocateSection, FindsSectionsInAnyLetterCase) {
    expect_extent(locate(kIni, "ctrl"), 2, 3, 3);  // ends before "<Section=Iter>"
    expect_extent(locate(kIni, "iter"), 5, 2, 2);
    expect_extent(locate(kIni, "mesh"), 8, 2, 2);  // runs to the end of the file
}

TEST(LocateSection, AbsentSectionAndEmptyFile) {
    expect_extent(locate(kIni, "sort"), 1, 1, 0);
    expect_extent(locate({}, "ctrl"), 1, 1, 0);
}

TEST(LocateSection, HeaderOnLastRecordIsOneRecord) {
    const auto lines = records({"<file=x>", " a = 1", "<section=tail>"});
    expect_extent(locate(lines, "tail"), 3, 1, 1);
}

TEST(LocateSection, FirstOfTwoSameNamedSectionsWins) {
    const auto lines = records({"<section=main>", " a = 1", "<section=main>", " a = 2"});
    expect_extent(locate(lines, "main"), 1, 2, 2);
}

// The search does not skip comments and matches names that begin with the
// key; a mark behind a comment sign still ends a section.
TEST(LocateSection, MatchesInsideCommentsAndLongerNames) {
    const auto lines = records({" x = 1 ! see <section=ctrl> below", " y = 2", "! <section=ctrlx>", " z = 3"});
    expect_extent(locate(lines, "ctrl"), 1, 2, 2);
    expect_extent(locate(lines, "ctrlx"), 3, 2, 2);
}

// Start columns end at 150 minus the key's length: a key ending in column 150
// is not found, one ending in column 149 is.
TEST(LocateSection, KeyNearColumn150) {
    const std::string key = "<section=ctrl";  // 13 characters
    auto at_column = [&](int column) {
        std::string r(150, ' ');
        r.replace(static_cast<std::size_t>(column - 1), key.size(), key);
        return r;
    };
    expect_extent(locate({at_column(137)}, "ctrl"), 1, 1, 1);
    expect_extent(locate({at_column(138)}, "ctrl"), 1, 1, 0);
    expect_extent(locate({at_column(140).substr(0, 150)}, "ctrl"), 1, 1, 0);

    // characters past column 150 of a longer line are not part of the record
    std::string long_line(149, ' ');
    long_line += "<section=ctrl";
    expect_extent(locate({long_line}, "ctrl"), 1, 1, 0);
}

TEST(LocateSection, ExclusionTextKeepsMarkInsideSection) {
    const auto lines = records({"<section=a>", "<section=ok>", "<section=b>"});
    // MARK "<section=" with EXCL "<section=ok" standing at the same column
    const SectionExtent e = LOCATE_SECTION(lines, "<section=a", "<section=", "<section=ok");
    expect_extent(e, 1, 2, 2);
}

TEST(LocateSection, SubsectionInsideSection) {
    const auto lines = records({
        "<section=corr>",
        "<subsection=info>",
        " u = 4.0",
        "<SUBSECTION=Spin>",
        " j = 0.9",
        "<section=next>",
        "<subsection=spin>",
    });
    const SectionExtent section = locate(lines, "corr");
    expect_extent(section, 1, 5, 5);
    const std::span<const std::string> inside(lines.data() + section.ISTART - 1,
                                              static_cast<std::size_t>(section.NSEC1));
    expect_extent(LOCATE_SECTION(inside, "<subsection=spin", "<subsection=", "ok"), 4, 2, 2);
    expect_extent(LOCATE_SECTION(inside, "<subsection=info", "<subsection=", "ok"), 2, 2, 2);
}

TEST(LocateSection, LengthArgumentsLimitKeysAndRecords) {
    int istart = 0, nsec1 = 0, nsec = 0;
    // only the first 13 characters of the head key count; NLINES = 3 ends the
    // file after record 3
    LOCATE_SECTION(kIni, 3, istart, nsec1, nsec, "<section=ctrlGARBAGE", 13, "<section=", 9, "ok", 2);
    EXPECT_EQ(istart, 2);
    EXPECT_EQ(nsec1, 2);
    EXPECT_EQ(nsec, 2);
    LOCATE_SECTION(kIni, 100, istart, nsec1, nsec, "<section=mesh", 13, "<section=", 9, "ok", 2);
    EXPECT_EQ(istart, 8);
    EXPECT_EQ(nsec, 2);
}

}  // namespace
