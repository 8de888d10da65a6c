/*
 * Checks that aligned settings reach both the file and the caller's records, using real files in a
 * temporary folder. The cases cover comments that can be aligned, comments that cannot, a path
 * that cannot be written, and a full cycle of reading, updating, writing and reading again.
 */
#include "keyinput/read_char.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include "record_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zivazo::Record;

// The process id in the name keeps test programs running at the same time apart. The destructor
// removes the folder, so each test in this process starts with an empty one.
struct TempDir {
    fs::path dir = fs::temp_directory_path() / ("align_comments_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() { fs::remove_all(dir); }
};

using keyinput_test::read_file;
using keyinput_test::records_of;

TEST(AlignComments, CommentsMoveToTenColumnsAfterTheLongestCode) {
    TempDir tmp;
    const std::string path = (tmp.dir / "case.ini").string();
    // The unnamed stream is closed at the end of this statement, so the old contents are in the
    // file before the call that replaces them.
    std::ofstream(path) << "old contents\n";
    const std::string code30 = "nrdiv(:)= 4 4 4" + std::string(12, ' ') + "xyz";  // ends in column 30
    const std::string comment60 = "! " + std::string(58, 'c');
    auto recs = records_of({"<SECTION=CTRL>  ! control", code30 + " " + comment60, "lift=3 ! levels",
                            "C  a comment record ! stays", "", "nit=1"});
    zivazo::ALIGN_COMMENTS(path, recs);

    // The longest code ends in column 30, so comments start in column 40: 30 + 9 blanks, 14 + 25
    // and 6 + 33 all put 39 characters before the '!'. The record starting with C is not aligned,
    // and an empty record is written as one blank.
    const std::string expected = "<SECTION=CTRL>" + std::string(25, ' ') + "! control\n" + code30 +
                                 std::string(9, ' ') + comment60 + "\n" + "lift=3" +
                                 std::string(33, ' ') + "! levels\n" +
                                 "C  a comment record ! stays\n \nnit=1\n";
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(recs[2].find('!'), 39u);  // the caller's records hold the aligned lines
    for (const auto& entry : fs::directory_iterator(tmp.dir))
        EXPECT_EQ(entry.path().filename(), "case.ini");  // no temporary left behind
}

// 90 columns of code and a 50-character comment cannot share a column within
// 139: the comments stay, but the updated records are still written.
TEST(AlignComments, UnalignableCommentsStillWriteTheFile) {
    TempDir tmp;
    const std::string path = (tmp.dir / "case.hub").string();
    std::ofstream(path) << "old contents\n";
    // 90 + 50 = 140 is one more than 139, even with no gap between code and comment. The short
    // second line could be aligned alone, but it must stay put too.
    const std::string code90(90, 'k');
    const std::string comment50 = "! " + std::string(48, 'c');
    auto recs = records_of({code90 + " " + comment50, "lift=3 ! levels"});
    const auto before = recs;
    zivazo::ALIGN_COMMENTS(path, recs);
    EXPECT_EQ(recs, before);
    EXPECT_EQ(read_file(path), code90 + " " + comment50 + "\nlift=3 ! levels\n");
}

TEST(AlignComments, AFileThatCannotBeWrittenStopsTheRun) {
    TempDir tmp;
    // The parent folder is never created, so the file cannot be opened for writing.
    const std::string path = (tmp.dir / "missing-folder" / "case.ini").string();
    auto recs = records_of({"lift=3 ! levels"});
    engine::testing::CapturedOutput out;
    EXPECT_THROW(zivazo::ALIGN_COMMENTS(path, recs), engine::RunStop);
    EXPECT_NE(out.str().find("Terminated in <ALIGN_COMMENTS>:\nCannot rewrite the input file:\n" + path),
              std::string::npos);
}

// The path every rewriting reader takes: read, update an item, write back.
TEST(AlignComments, UpdatedSectionRoundTripsThroughTheFile) {
    TempDir tmp;
    const std::string path = (tmp.dir / "case.ini").string();
    std::ofstream(path) << "<FILE=INIFILE,INPUT=MODERN>\n<SECTION=CTRL>  ! control\n"
                           "units = ?\nelim = 1 ! old\n";
    auto recs = zivazo::read_records(path);
    // The section views recs, so the updates below change the very records that ALIGN_COMMENTS
    // writes.
    auto s = zivazo::open_section(recs, "ctrl");
    std::string units = "eV";
    double elim = 123456.0;
    // The "?" in the file supplies no value, so the preset "eV" is kept and written into the
    // record. The next call writes 123456 over the file's 1 without reading it.
    READ_CHAR(s, "units", units, 10, "! Output Units: eV,K,rsm,THz", zivazo::ItemMode::update);
    READ_CHAR(s, "elim", elim, "! limit", zivazo::ItemMode::write);
    // Passes only because both items were blanked in the work copy as they were handled; a
    // leftover would stop the run here.
    zivazo::READ_ERRR(s, "CTRL");
    zivazo::ALIGN_COMMENTS(path, recs);

    auto reread = zivazo::read_records(path);
    auto again = zivazo::open_section(reread, "ctrl");
    std::string units2;
    double elim2 = 0.0;
    READ_CHAR(again, "units", units2, 10, "");
    READ_CHAR(again, "elim", elim2, "");
    // A text item comes back padded to its 10 characters, so only the first two are compared.
    EXPECT_EQ(units2.substr(0, 2), "eV");
    EXPECT_EQ(elim2, 123456.0);
    EXPECT_EQ(reread[2].find('!'), reread[3].find('!'));
}

}  // namespace
