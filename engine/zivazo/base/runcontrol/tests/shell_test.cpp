/*
 * Follows the start of a run from the program's arguments to a filled run state. The arguments are
 * joined into one line, the line is split at vertical bars into six fields, and prepare_run checks
 * these and enters them in the file table. prepare_run returns an empty optional on success and
 * the message to show on refusal, so a false result is the good one throughout. The fields are, in
 * order, the working folder, the scratch folder, the atomic data folder, the control file, the log
 * file and the abort file.
 */
#include "runcontrol/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using zivazo::parse_command_line;

// Empty fields are dropped before the count, so "a|b|c|d||f" has five fields and is refused
// although it holds five separators. Seven fields are refused too, not cut to six.
TEST(CommandLine, SixNonEmptyFieldsAreRequired) {
    struct Case {
        std::string line;
        bool accepted;
    };
    const Case cases[] = {
        {"a|b|c|d|e|f", true},
        {"a||b|c|d|e|f", true},       // a run of separators is one
        {"|a|b|c|d|e|f", true},       // no empty first field
        {"a|b|c|d|e|f|", true},
        {"\r\na|b|c|d|\ne|f", true},  // line ends in front of a field are skipped
        {"a|b|c|d||f", false},        // five non-empty fields
        {"a|b|c|d|e|f|g", false},
        {"", false},
        {"a b c d e f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_command_line(c.line).has_value(), c.accepted) << c.line;

    // Dropping the empty pieces leaves exactly six fields. The blank inside "/data dir" stays, as
    // blanks do not separate fields.
    auto f = parse_command_line("|/w||/s|/data dir|case.ctr|case.log|case.abr");
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (zivazo::CommandFields{"/w", "/s", "/data dir", "case.ctr", "case.log", "case.abr"}));
}

TEST(CommandLine, ArgumentsAreJoinedWithOneBlank) {
    // A path with a blank that was not quoted arrives as two arguments; joining them with a blank
    // restores "/tmp/my dir". The program name in argv[0] is left out.
    const char* argv[] = {"zivazo", "/tmp/my", "dir|/s|/d|c|l|a"};
    EXPECT_EQ(zivazo::join_arguments(3, argv), "/tmp/my dir|/s|/d|c|l|a");
    EXPECT_EQ(zivazo::join_arguments(1, argv), "");
}

// The working folder is the current one, so a prepare_run that enters it leaves the test process
// where it was.
zivazo::CommandFields fields(std::string scratch, std::string atomic, std::string control = "case.ctr",
                             std::string abort = "case.abr") {
    return {std::filesystem::current_path().string(), std::move(scratch), std::move(atomic),
            std::move(control), "case.log", std::move(abort)};
}

TEST(PrepareRun, PathsAreNormalisedIntoTheFileTable) {
    zivazo::RunState run;
    ASSERT_FALSE(zivazo::prepare_run(fields("/scratch", "/data"), run));
    EXPECT_EQ(run.files.SCRATCH_DIR, "/scratch/");
    EXPECT_EQ(run.files.STR_PREFIX, "/data/str.");
    EXPECT_EQ(run.files.RAT_PREFIX, "/data/rat.");
    EXPECT_EQ(run.files.LMT_PREFIX, "/data/lmt.");
    EXPECT_EQ(run.files.DEN_PREFIX, "/data/den.");
    EXPECT_EQ(run.files.CONTROL_NAME, "case.ctr");
    EXPECT_EQ(run.files.ABORT_NAME, "case.abr");
    EXPECT_EQ(run.files.INPUT_UNIT, zivazo::CONTROL_UNIT);
    EXPECT_FALSE(run.input_is_terminal());

    zivazo::RunState terminal;
    // A folder that already ends in a slash must not get a second one.
    ASSERT_FALSE(zivazo::prepare_run(fields("/s/", "/d/", "terminal"), terminal));
    EXPECT_EQ(terminal.files.SCRATCH_DIR, "/s/");
    EXPECT_TRUE(terminal.input_is_terminal());
}

// The control and abort names live in blank-padded settings: trailing blanks
// are padding, so "terminal " still means the console and "case.ctr " the
// file case.ctr.  Leading blanks and letter case do count.
TEST(PrepareRun, TrailingBlanksOfTheFileNamesArePadding) {
    struct Case {
        std::string control, abort;
        bool terminal;
        std::string control_name, abort_name;
    };
    const Case cases[] = {
        {"terminal  ", "case.abr ", true, "terminal", "case.abr"},
        {"case.ctr   ", "case.abr", false, "case.ctr", "case.abr"},
        {" terminal", "a", false, " terminal", "a"},
        {"Terminal", "a", false, "Terminal", "a"},
    };
    for (const auto& c : cases) {
        zivazo::RunState run;
        ASSERT_FALSE(zivazo::prepare_run(fields("/s", "/d", c.control, c.abort), run)) << c.control;
        EXPECT_EQ(run.input_is_terminal(), c.terminal) << c.control;
        EXPECT_EQ(run.files.CONTROL_NAME, c.control_name) << c.control;
        EXPECT_EQ(run.files.ABORT_NAME, c.abort_name) << c.control;
    }
    // Padding does not count towards the 129 characters a name may have.
    zivazo::RunState padded;
    EXPECT_FALSE(zivazo::prepare_run(fields("/s", "/d", std::string(129, 'c') + "   "), padded));
}

TEST(PrepareRun, OverLongPathsAreRefusedNotCut) {
    // One slash and 99 letters make 100 characters, the longest folder accepted. The slash
    // appended afterwards is not counted, hence the stored size of 101.
    const std::string dir100 = "/" + std::string(99, 's');
    zivazo::RunState run;
    ASSERT_FALSE(zivazo::prepare_run(fields(dir100, "/d"), run));
    EXPECT_EQ(run.files.SCRATCH_DIR.size(), 101u);

    // The refusal quotes the folder with its appended slash, so for the 101-character folder the
    // message shows 102 characters.
    const std::string tail = "\nhas too many symbols. Limited to 100 characters.";
    struct Case {
        zivazo::CommandFields f;
        std::string message;
    };
    const std::string dir101 = dir100 + "x";
    const std::string name130 = std::string(130, 'c');
    const Case cases[] = {
        {fields(dir101, "/d"), "Path to scratch directory " + dir101 + "/" + tail},
        {fields("/s", dir101), "Path to Nuvrel directory " + dir101 + "/" + tail},
        {fields(dir101, dir101), "Path to scratch directory " + dir101 + "/" + tail},  // scratch first
        {fields("/s", "/d", name130), "Path to control file " + name130 +
                                          "\nhas too many symbols. Limited to 129 characters."},
        {fields("/s", "/d", "c.ctr", name130), "Path to abort file " + name130 +
                                                   "\nhas too many symbols. Limited to 129 characters."},
    };
    for (const auto& c : cases) {
        // A new state for each refusal keeps one case from leaving settings to the next.
        zivazo::RunState refused;
        auto message = zivazo::prepare_run(c.f, refused);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.message);
    }
    zivazo::RunState ok;
    EXPECT_FALSE(zivazo::prepare_run(fields("/s", "/d", std::string(129, 'c')), ok));
}

// The working folder is where every relative name of the run is read: one
// that cannot be entered is refused, never replaced by the caller's folder.
TEST(PrepareRun, AWorkingFolderThatCannotBeEnteredIsRefused) {
    const auto start = std::filesystem::current_path();
    // The process id in the name makes it unlikely that such a folder exists.
    const auto missing = std::filesystem::temp_directory_path() / ("no-such-folder-" + std::to_string(::getpid()));
    zivazo::CommandFields f = fields("/s", "/d");
    f[0] = missing.string();
    zivazo::RunState run;
    auto message = zivazo::prepare_run(f, run);
    ASSERT_TRUE(message);
    // rfind with position 0 tests for a prefix. The text after the line break gives the reason and
    // is left unchecked.
    EXPECT_EQ(message->rfind("Cannot change to the working directory " + missing.string() + ":\n", 0), 0u)
        << *message;
    EXPECT_EQ(std::filesystem::current_path(), start);
}

TEST(PrepareRun, TheControlFileAsAbortFileIsRefused) {
    // The names are compared as paths, not as text: "./case.ctr" and "sub/../case.ctr" both lead
    // to case.ctr. The message still quotes the abort name as it was given.
    for (const std::string abort : {"case.ctr", "./case.ctr", "sub/../case.ctr"}) {
        zivazo::RunState run;
        auto message = zivazo::prepare_run(fields("/s", "/d", "case.ctr", abort), run);
        ASSERT_TRUE(message) << abort;
        EXPECT_EQ(*message, "The abort file " + abort +
                                " is the control file case.ctr.\nName another abort file: the abort poll deletes "
                                "the file it finds.");
    }
    zivazo::RunState terminal;  // "terminal" is no file
    EXPECT_FALSE(zivazo::prepare_run(fields("/s", "/d", "terminal", "terminal"), terminal));
}

}  // namespace
