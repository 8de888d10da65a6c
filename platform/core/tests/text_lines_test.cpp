/*
 * Checks how text is cut into lines, from a string, a stream and a file, and how tabs are
 * replaced. One table of cases serves both split_text_lines and read_line, so the two must agree
 * on every line end.
 */
#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

using namespace platform;
using Lines = std::vector<std::string>;

namespace {

TEST(TextLines, LfAndCrLfEndLinesAlike) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},  // last line without LF still counts
        {"a\r\r\n", {"a\r"}},            // only the CR right before LF goes
        {"x\ry\n", {"x\ry"}},            // a lone CR is no line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(split_text_lines(c.text), c.lines);

        std::istringstream in(c.text);
        Lines streamed;
        for (std::string line; read_line(in, line);) streamed.push_back(line);
        EXPECT_EQ(streamed, c.lines);
    }
}

TEST(TextLines, ReadsFilesAndNamesTheOneThatIsMissing) {
    TempDir dir;
    const auto file = dir / "in.txt";
    std::ofstream(file, std::ios::binary) << "first\r\nsecond\tcol\n";
    EXPECT_EQ(read_text_lines(file), (Lines{"first", "second\tcol"}));

    // Covers a directory as well as a missing file, since on Linux opening a directory for reading
    // can succeed and fail only at the first read.
    for (const auto& bad : {dir / "missing.txt", dir.path()}) {
        try {
            read_text_lines(bad);
            FAIL() << "no error for " << bad;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        }
    }
}

TEST(TextLines, TabsBecomeBlanks) {
    // Each tab gives exactly one blank, with no tab stops: the two trailing tabs become two
    // blanks.
    EXPECT_EQ(tabs_to_blanks("\ta =\t1\t\t"), " a = 1  ");
    EXPECT_EQ(tabs_to_blanks(""), "");
}

}  // namespace
