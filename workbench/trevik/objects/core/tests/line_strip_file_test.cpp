// Line-strip files: what the reader keeps of each record, what it refuses,
// and what the writer writes (full precision, through a temporary).
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/prompt.h"
#include "trevik/objects/line_strip_file.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty-handed start: its own folder for files and a scripted prompt that
// records messages instead of showing them.
class LineStripFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("line-strips-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes in binary mode, so the reader meets exactly the bytes given here, and returns the
    // full path.
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    // Must stay above scoped_, which refers to it: members are built in this order and destroyed
    // in reverse.
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(LineStripFileTest, RecordsKeepWhatTheyGiveAndCountsRound) {
    LineStripData d;
    ASSERT_EQ(ReadLineStripFile(File("a.lin", "3, 4 ! three lines\n"
                                              "2.7 ! rounds to three\n"
                                              "1 2 3 ! a comment\n"
                                              "1,0,0, -1,0.5,0.5,1\n"
                                              "0,1,0, 0.5,0.5,0.5,-1, -1\n"
                                              "0\n"
                                              "2.5\n"
                                              "0,0,1, 1,0,0,1, 0.25\n"
                                              "0,0,2\n"),
                                d),
              1);
    EXPECT_EQ(d.lines, 3);
    // The count 2.7 became 3 and 2.5 became 2, so a half went to the even number here. The line
    // with 0 points is kept as an empty entry.
    EXPECT_EQ(d.counts, (std::vector<int>{3, 0, 2}));
    EXPECT_EQ(d.points[0][0].xyz, (std::array<double, 3>{1, 2, 3}));
    EXPECT_FALSE(d.points[0][0].HasColour());
    EXPECT_FALSE(d.points[0][1].HasColour());  // a negative red: no colour
    EXPECT_TRUE(d.points[0][2].HasColour());   // alpha is not tested
    EXPECT_EQ(d.points[0][2].colour[3], -1);
    // The eighth value in that record is -1, which reads the same as no texture coordinate.
    EXPECT_EQ(d.points[0][2].s, kNoValue);
    EXPECT_EQ(d.points[2][0].s, 0.25);
    EXPECT_TRUE(d.points[1].empty());
    // A good file must not raise any message.
    EXPECT_TRUE(prompt_.requests().empty());
    // Zero lines or zero points is a valid empty file, not an error. d still holds the earlier
    // strips, so this also shows that they are cleared.
    for (const char* header : {"0, 4\n", "3, 0\n"}) {
        ASSERT_EQ(ReadLineStripFile(File("z.lin", header), d), 1);
        EXPECT_TRUE(d.Empty());
    }
}

TEST_F(LineStripFileTest, DamagedFilesSayWhyAndLeaveNothing) {
    struct Case {
        std::string text, message;
    };
    // Messages are compared exactly, so rewording one in the reader means changing it here. A
    // wrong number of values gives "coordinates" and an unreadable value "coordinate". Points with
    // 3, 7 or 8 values are accepted in the test above, and 4 and 9 are refused here. A file that
    // ends too early and a blank line in place of a point are told apart.
    for (const Case& c : std::vector<Case>{
             {"", "File read error!"},
             {"1\n", "Error in header"},
             {"1,x\n", "Cannot read header info."},
             {"1,2\n", "File read error"},
             {"1,2\n! only a comment\n", "Error in # of points definition"},
             {"1,2\nq\n", "Cannot determine # of points"},
             {"1,2\n2\n1,2,3\n", "File read error"},
             {"1,2\n2\n1,2,3\n\n", "Error in point coordinates"},
             {"1,2\n1\n1,2,3,4\n", "Error in point coordinates"},
             {"1,2\n1\n1,2,3,4,5,6,7,8,9\n", "Error in point coordinates"},
             {"1,2\n1\n1,2,a\n", "Error in point coordinate"},
             {"1,2\n1\n1\t2\t3\n", "Error in point coordinates"},  // a tab separates nothing
             // Counts the file cannot hold are refused before anything is sized.
             {"2000000000,3\n", "Error in header"},
             {"-1,3\n", "Error in header"},
             {"1,2\n5\n", "The line of 5 points does not fit the header's largest count of 2"},
         }) {
        // Queues the reply to the message that the reader is expected to raise.
        prompt_.push_answer(platform::PromptAnswer::ok);
        LineStripData d;
        // A leftover value, so the check for emptiness fails if the reader returns without
        // resetting its output.
        d.lines = 9;
        EXPECT_EQ(ReadLineStripFile(File("bad.lin", c.text), d), 0) << c.text;
        EXPECT_TRUE(d.Empty());
        EXPECT_TRUE(d.points.empty());
        ASSERT_FALSE(prompt_.requests().empty());
        // Requests pile up over the loop, so only the last one belongs to this case.
        EXPECT_EQ(prompt_.requests().back().text, c.message) << c.text;
        EXPECT_EQ(prompt_.requests().back().severity, platform::PromptSeverity::error);
    }
    prompt_.push_answer(platform::PromptAnswer::ok);
    LineStripData d;
    const std::string missing = (dir_ / "none.lin").string();
    EXPECT_EQ(ReadLineStripFile(missing, d), 0);
    EXPECT_EQ(prompt_.requests().back().text, "File " + missing + " not found!");
}

TEST_F(LineStripFileTest, WrittenFilesReadBackAsTheyWereAtFullPrecision) {
    LineStripData d;
    d.lines = 2;
    d.largest = 2;
    d.counts = {2, 1};
    d.points.resize(2);
    LinePoint red;
    // 4e-7 and a third lose digits in a short decimal form, so they show whether the writer keeps
    // full precision.
    red.xyz = {4e-7, 1.0 / 3, -2};
    red.colour = {1, 0, 0, 1};
    LinePoint plain;
    plain.xyz = {0.1, 0.2, 0.3};
    LinePoint textured;
    textured.xyz = {1, 2, 3};
    textured.s = 0.5;
    d.points[0] = {red, plain};
    d.points[1] = {textured};
    const std::string text = LineStripText(d, true, true);
    // The header holds the number of lines and the largest count.
    EXPECT_EQ(text.substr(0, 4), "2,2\n");
    EXPECT_NE(text.find("2       ! # of points\n"), std::string::npos);
    // A point without colour still gets all its columns, filled with -1.0, when colours are
    // written.
    EXPECT_NE(text.find("0.1,0.2,0.3,-1.0,-1.0,-1.0,-1.0,-1.0\n"), std::string::npos);
    EXPECT_NE(text.find(",1.0,0.0,0.0,1.0,-1.0\n"), std::string::npos);
    // Without colours no texture coordinate is written either.
    EXPECT_NE(LineStripText(d, false, true).find("\n1.0,2.0,3.0\n"), std::string::npos);

    // The file exists beforehand, so the writer has to replace old contents and not just create a
    // file.
    const std::string path = File("round.lin", "old contents");
    // An empty string means success; otherwise the writer returns the reason.
    ASSERT_EQ(WriteLineStripFile(path, d, true, true), "");
    LineStripData again;
    ASSERT_EQ(ReadLineStripFile(path, again), 1);
    // Compares the whole structure, so the -1.0 columns must come back as the same unset values
    // that a new point has.
    EXPECT_EQ(again, d);
    EXPECT_EQ(again.points[0][0].xyz[0], 4e-7);
    EXPECT_EQ(again.points[0][0].xyz[1], 1.0 / 3);
    // The same for polygon files.
    PolygonData p;
    // One face with room for three corners; the count of corners in use is set separately.
    p.Resize(1, 3);
    p.counts[0] = 3;
    p.points[0] = {1.0 / 3, 4e-7, 2.0 / 7};
    p.points[1] = {1, 0, 0};
    p.points[2] = {0, 1, 0};
    const std::string pol = (dir_ / "round.pol").string();
    ASSERT_EQ(WritePolygonFile(pol, p, false, false, false), "");
    PolygonData p2;
    ASSERT_EQ(ReadPolygonFile(pol, p2), 1);
    EXPECT_EQ(p2.points[0], p.points[0]);
    // A writer that cannot replace the file says so and leaves it.
    const fs::path blocked = dir_ / "dir.lin";
    // A folder that is not empty can be neither replaced by a file nor removed in a simple step,
    // so the write is sure to fail.
    fs::create_directories(blocked / "inside");
    EXPECT_NE(WriteLineStripFile(blocked.string(), d, true, true), "");
    EXPECT_TRUE(fs::is_directory(blocked));
    // The file written earlier is untouched by the failed write.
    EXPECT_EQ(Read(path).substr(0, 4), "2,2\n");
}

}  // namespace
}  // namespace trevik
