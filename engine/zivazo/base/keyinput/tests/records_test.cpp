#include "keyinput/records.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include "record_helpers.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using zivazo::Record;

const std::string kData = SORVANE_TEST_DATA_DIR;

using keyinput_test::records_of;
using keyinput_test::right_trimmed;

TEST(Records, FileBecomesFixedWidthRecordsWithoutTrailingBlankLines) {
    auto recs = zivazo::read_records(kData + "/records.ini");
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(zivazo::FILE_LENGHT(kData + "/records.ini"), 6);
    for (const auto& r : recs) EXPECT_EQ(r.size(), 150u);
    EXPECT_EQ(right_trimmed(recs[2]), "lift = 3 nit=20");  // tab as a blank, CR dropped
    EXPECT_EQ(recs[3], std::string(150, 'x'));       // a 200-character line keeps 150
    EXPECT_EQ(right_trimmed(recs[5]), "nrdiv(:)= 4 4 4");

    EXPECT_EQ(zivazo::FILE_LENGHT(kData + "/blank_only.txt"), 0);
    EXPECT_EQ(zivazo::FILE_LENGHT(kData + "/empty.txt"), 0);
}

TEST(Records, MissingFileStopsTheRunNamingIt) {
    engine::testing::CapturedOutput out;
    const std::string name = kData + "/no-such.ini";
    EXPECT_THROW(zivazo::FILE_LENGHT(name), engine::RunStop);
    EXPECT_EQ(out.str(), "Terminated in <FILE_LENGHT>:\nError during file openning:\n" + name +
                             "\ncannot be found.\n");
}

TEST(Records, CommentRuleOfTheEngine) {
    const std::pair<std::string, std::string> cases[] = {
        {"c  lift=3", "c  lift=3"},            // a leading c is an ordinary character
        {"*  lift=3", ""},
        {"!  lift=3", ""},
        {"lift=3   ! levels", "lift=3"},
        {"lift=3", "lift=3"},
    };
    for (const auto& [in, out] : cases) {
        Record r = zivazo::make_record(in);
        zivazo::CUT_COMMENT(r, 150);
        EXPECT_EQ(right_trimmed(r), out) << in;
        EXPECT_EQ(r.size(), 150u);
    }
    Record r = "ab!cd!ef";
    zivazo::CUT_COMMENT(r, 4);  // only columns 1..4 are touched
    EXPECT_EQ(r, "ab  d!ef");
}

TEST(Records, SqueezeCountReportsWhatIsKept) {
    std::string text = " lda + u ";
    int kept = 0;
    zivazo::SQUEEZE_COUNT(text, 9, kept);
    EXPECT_EQ(text, "lda+u    ");
    EXPECT_EQ(kept, 5);
}

TEST(Records, LayoutFlagsOfTheHeaderRecord) {
    struct Case {
        std::string record;
        std::string flag;
        bool found;
    };
    const Case cases[] = {
        {"<FILE=CHIFILE,INPUT=MODERN>", "input=modern", true},
        {"<FILE=OPTFILE, Input = Modern , TRACE = true>", "trace=true", true},
        {"<FILE=HUBFILE,INPUT=CLASSIC>", "input=modern", false},
        {"<FILE=HUBFILE,OVERWRITE=FALSE>", "overwrite=false", true},
        {std::string(75, '-') + "input=modern", "input=modern", true},  // starts in column 76
        {std::string(80, '-') + "input=modern", "input=modern", false}, // column 81 is too late
    };
    for (const auto& c : cases)
        EXPECT_EQ(zivazo::header_flag(c.record, c.flag), c.found) << c.record;
    EXPECT_FALSE(zivazo::header_flag("<FILE=X, INPUT = MODERN>", "input=modern", false));
}

TEST(Sections, LocatedByHeaderInAnyCaseUpToTheNextSection) {
    auto recs = records_of({"<FILE=INIFILE,INPUT=MODERN>",
                            "<SECTION=CTRL>               ! CONTROL PARAMETERS:",
                            "lift=3",
                            "<subsection=info>",
                            "note=x",
                            "<Section=mesh>",
                            "nrdiv(:)= 4 4 4",
                            "<section=ctrl>",
                            "lift=1"});
    auto ctrl = zivazo::open_section(recs, "ctrl");  // the first of two
    EXPECT_EQ(ctrl.istart, 2);
    EXPECT_EQ(ctrl.nsec, 4);
    EXPECT_EQ(ctrl.nsec1, 4);
    ASSERT_EQ(ctrl.work.size(), 4u);
    EXPECT_EQ(ctrl.work[1], recs[2]);
    EXPECT_EQ(&ctrl.sect[0], &recs[1]);

    auto info = zivazo::open_subsection(ctrl, "info");
    EXPECT_EQ(info.istart, 3);
    EXPECT_EQ(info.nsec, 2);
    EXPECT_EQ(&info.sect[0], &recs[3]);

    auto tail = records_of({"a=1", "<section=tail>"});
    auto one = zivazo::open_section(tail, "tail");
    EXPECT_EQ(one.istart, 2);
    EXPECT_EQ(one.nsec, 1);

    auto none = zivazo::open_section(recs, "iter");
    EXPECT_FALSE(none.present());
    EXPECT_EQ(none.istart, 1);
    EXPECT_EQ(none.nsec1, 1);
    EXPECT_EQ(none.nsec, 0);
    EXPECT_EQ(none.work.size(), 1u);
    auto sub_of_none = zivazo::open_subsection(none, "info");
    EXPECT_FALSE(sub_of_none.present());
}

}  // namespace

namespace {

TEST(Sections, ExceptionTextJoinsConsecutiveSections) {
    auto recs = records_of({"<section=ctrl>", "lift=3", "<section=sort>", "a=1", "<section=sort>", "a=2",
                            "<section=ffts>", "ndiv(:)=1 1 1"});
    auto sorts = zivazo::open_section(recs, "<section=sort", "<section=", "<section=sort");
    EXPECT_EQ(sorts.istart, 3);
    EXPECT_EQ(sorts.nsec, 4);
}

TEST(Sections, OnPartOfAnImageTheSearchStaysInsideAndEditsLandInTheImage) {
    auto recs = records_of({"<section=sort>", "a=1", "<section=sort>", "a=2", "<section=ffts>", "n=1"});
    std::span<Record> second_sort = std::span<Record>(recs).subspan(2, 2);
    auto s = zivazo::open_section(second_sort, "<section=sort", "<section=", "ok");
    EXPECT_EQ(s.istart, 1);
    EXPECT_EQ(s.nsec, 2);  // the part ends the section, not the ffts header
    EXPECT_EQ(&s.sect[0], &recs[2]);
    EXPECT_EQ(s.sect.size(), 2u);
    EXPECT_EQ(s.work[1], recs[3]);

    auto ffts = zivazo::open_section(second_sort, "<section=ffts", "<section=", "ok");
    EXPECT_FALSE(ffts.present());  // beyond the part
    EXPECT_EQ(ffts.work.size(), 1u);
}

TEST(Sections, HeaderStepPutsTheLabelBehindAnEarlyClosingBracket) {
    const std::string col49(35, ' ');  // "<section=ctrl" + 35 blanks: ">" at column 49
    const struct {
        std::string header;
        std::string expected;  // trailing blanks dropped
    } cases[] = {
        {"<SECTION=CTRL>  ! old words", "<SECTION=CTRL>! NEW LABEL:"},
        {"<section=ctrl" + col49 + ">x", "<section=ctrl" + col49 + ">! NEW LABEL:"},
        {"<section=ctrl" + col49 + " >x", "<section=ctrl" + col49 + " >! NEW LABEL:"},  // column 50
        {"<section=ctrl" + col49 + "  >x", "<section=ctrl" + col49 + "  >"},  // column 51: no label
        {"<section=ctrl ! no bracket", "<section=ctrl ! no bracket"},
    };
    for (const auto& c : cases) {
        auto recs = records_of({"<FILE=INIFILE>", c.header, "lift=3"});
        auto s = zivazo::open_section(recs, "ctrl");
        zivazo::put_header_label(s, "! NEW LABEL:");
        EXPECT_EQ(recs[1].size(), 150u);
        EXPECT_EQ(right_trimmed(recs[1]), c.expected) << c.header;
        EXPECT_EQ(s.work[0], recs[1]) << "the work copy follows the header";
    }
    auto recs = records_of({"<section=ctrl>", "lift=3"});
    const auto before = recs;
    auto absent = zivazo::open_section(recs, "iter");
    zivazo::put_header_label(absent, "! NEW LABEL:");
    EXPECT_EQ(recs, before);
}

TEST(FixedTexts, TrimmedPaddedAndTheFortyCharacterLabel) {
    EXPECT_EQ(zivazo::trimmed("  a b  "), "a b");
    EXPECT_EQ(zivazo::trimmed("    "), "");
    EXPECT_EQ(zivazo::trimmed(""), "");
    EXPECT_EQ(zivazo::padded("abc", 5), "abc  ");
    EXPECT_EQ(zivazo::padded("abcdef", 4), "abcd");
    EXPECT_EQ(zivazo::padded("abc", 0), "");
    EXPECT_EQ(zivazo::label40("! label"), "! label" + std::string(33, ' '));
    EXPECT_EQ(zivazo::label40(std::string(45, 'x')), std::string(40, 'x'));
    EXPECT_EQ(zivazo::lower_without_blanks(" Auto Mat-IC  9 "), "automat-ic9");
}

TEST(Sections, WholeFileTakesAKeyOccurrenceByOccurrence) {
    auto recs = records_of({"<section=tbas>", "hop = 1", "<section=tbas>", "hop = 2 ! again"});
    auto all = zivazo::whole_file_section(recs);
    int first = 0, second = 0, third = -7;
    READ_CHAR(all, "hop", first, "");
    READ_CHAR(all, "hop", second, "");
    auto f = READ_CHAR(all, "hop", third, "");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(f.absent);
    EXPECT_EQ(third, -7);
}

}  // namespace
