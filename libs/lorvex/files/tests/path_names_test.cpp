// Splitting and normalising path texts: no file system involved.
#include "lorvex/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lorvex::CheckPathSyntax;
using lorvex::GetOneDirUp;
using lorvex::GetPathAndName;
using lorvex::GetTitleAndExtension;

TEST(CheckPathSyntax, AppendsOneSeparatorToNonEmptyPaths)
{
    // The empty text stays empty, since a separator added to it would turn "no path" into the
    // root.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/tmp", "/tmp/"},
        {"/tmp/", "/tmp/"},
        {"", ""},
        {"/", "/"},
        {"data\\sub", "data\\sub/"},  // a backslash is an ordinary character
        {"rel", "rel/"},
    };
    for (const auto& [input, expected] : cases) {
        std::string path = input;
        CheckPathSyntax(path);
        EXPECT_EQ(path, expected) << "input '" << input << "'";
    }
}

TEST(GetOneDirUp, GivesParentOrReportsThatThereIsNone)
{
    struct Case {
        std::string directory;
        std::string parent;
        int result;
    };
    // A trailing separator does not count as a level: "/a/b/" gives "/a/", as "/a/b" does. "/a"
    // still has the parent "/", while "/" has none, so repeated calls on an absolute path end with
    // result 0.
    const std::vector<Case> cases{
        {"/a/b", "/a/", 1},
        {"/a/b/", "/a/", 1},
        {"/a", "/", 1},
        {"a/b", "a/", 1},
        {"/", "/", 0},
        {"name", "name", 0},
        {"", "", 0},
        {"a\\b\\c", "a\\b\\c", 0},
    };
    for (const auto& c : cases) {
        // The output is written in the failing cases too, where it receives the directory
        // unchanged.
        std::string parent = "untouched";
        EXPECT_EQ(GetOneDirUp(c.directory, parent), c.result) << c.directory;
        EXPECT_EQ(parent, c.parent) << c.directory;
    }
}

TEST(GetPathAndName, SplitsAtLastSeparator)
{
    struct Case {
        std::string full;
        std::string path;
        std::string name;
    };
    // The separator stays with the path, so a text ending in one has an empty name. Backslashes do
    // not split, which leaves the whole "C:\data\case.ini" as the name.
    const std::vector<Case> cases{
        {"/data/case.ini", "/data/", "case.ini"},
        {"case.ini", "", "case.ini"},
        {"/data/", "/data/", ""},
        {"sub/dir/case", "sub/dir/", "case"},
        // Right under the root: "/" keeps path + name addressing the same file.
        {"/case.ini", "/", "case.ini"},
        {"", "", ""},
        {"C:\\data\\case.ini", "", "C:\\data\\case.ini"},
    };
    for (const auto& c : cases) {
        // Both outputs start non-empty, so a part that should be empty must really be cleared.
        std::string path = "old", name = "old";
        GetPathAndName(c.full, path, name);
        EXPECT_EQ(path, c.path) << c.full;
        EXPECT_EQ(name, c.name) << c.full;
        EXPECT_EQ(path + name, c.full) << "path and name must rebuild " << c.full;
    }
}

TEST(GetPathAndName, AcceptsAnOutputAsInput)
{
    std::string text = "/data/case.ini";
    std::string name;
    // The same string is input and path output. If the path were written before the name was
    // taken, only "/data/" would be left to read and the name would come out empty.
    GetPathAndName(text, text, name);
    EXPECT_EQ(text, "/data/");
    EXPECT_EQ(name, "case.ini");
}

TEST(GetTitleAndExtension, SplitsAtLastDotOfWholeText)
{
    struct Case {
        std::string file;
        std::string title;
        std::string extension;
    };
    // The search is not limited to the last path component, so "/a.b/case" splits inside the
    // folder name. The dot goes to neither output, which makes "case" and "case." give the same
    // result.
    const std::vector<Case> cases{
        {"case.old.ini", "case.old", "ini"},
        {"/a.b/case", "/a", "b/case"},
        {"case", "case", ""},
        {".hidden", "", "hidden"},
        {"case.", "case", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string title = "old", extension = "old";
        GetTitleAndExtension(c.file, title, extension);
        EXPECT_EQ(title, c.title) << c.file;
        EXPECT_EQ(extension, c.extension) << c.file;
    }
}

TEST(GetTitleAndExtension, AcceptsAnOutputAsInput)
{
    std::string text = "case.ini";
    std::string extension;
    // Here the title overwrites the input, so the extension has to be taken from the text before
    // "case" replaces "case.ini".
    GetTitleAndExtension(text, text, extension);
    EXPECT_EQ(text, "case");
    EXPECT_EQ(extension, "ini");
}

}  // namespace
