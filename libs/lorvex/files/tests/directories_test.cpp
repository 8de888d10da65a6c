// Entering, creating and removing directories and files, against a scratch
// folder; questions and messages are answered and recorded by a scripted
// prompt.
#include "lorvex/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using lorvex_test::Sandbox;
using platform::PromptAnswer;
using platform::PromptKind;

// Builds the text that two tests below compare with what the prompt recorded, so the wording is
// kept in one place.
std::string RemovalFailure(const std::string& file)
{
    return "Error during file removal. File " + file + " either does not exist or system protected.";
}

using ChangeDirTest = Sandbox;

TEST_F(ChangeDirTest, EntersExistingDirectoriesOnly)
{
    MakeDir("inside");
    MakeFile("plain.txt");
    EXPECT_EQ(lorvex::ChangeDir(At("inside")), 0);
    // root_ went through fs::canonical in SetUp, so this comparison also holds where the temporary
    // directory is itself reached through a link.
    EXPECT_EQ(fs::current_path(), root_ / "inside");

    // A missing name, a regular file and an empty text are each tried from "inside". A failed call
    // must return 1 and leave the process where it was.
    for (const std::string& bad : {At("missing"), At("plain.txt"), std::string()}) {
        EXPECT_EQ(lorvex::ChangeDir(bad), 1) << bad;
        EXPECT_EQ(fs::current_path(), root_ / "inside") << "unchanged after " << bad;
    }
    EXPECT_TRUE(prompt_.requests().empty());
}

using CreateDirTest = Sandbox;

TEST_F(CreateDirTest, CreatesOneLevelAndReportsEveryFailureAlike)
{
    EXPECT_EQ(lorvex::CreateDir(At("fresh")), 0);
    EXPECT_TRUE(fs::is_directory(At("fresh")));
    EXPECT_TRUE(prompt_.requests().empty());

    MakeFile("plain.txt");
    // Three different causes give the same message: the directory is there, its parent "no" is
    // missing, or a regular file has the name. The text therefore says "already exists" even for
    // the missing parent.
    const std::vector<std::string> failing{At("fresh"), At("no/parent"), At("plain.txt")};
    for (const auto& dir : failing) {
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_EQ(lorvex::CreateDir(dir), 1) << dir;
        // An ASSERT rather than an EXPECT, because back() in the next check needs at least one
        // recorded request.
        ASSERT_FALSE(prompt_.requests().empty());
        EXPECT_EQ(prompt_.requests().back().text,
                  "Directory " + dir + " already exists. Please specify another directory.");
        EXPECT_EQ(prompt_.requests().back().kind, PromptKind::ok);
    }
    // The missing parent must not be created on the way to "no/parent".
    EXPECT_FALSE(fs::exists(At("no")));
}

using GetCurDirTest = Sandbox;

TEST_F(GetCurDirTest, GivesCurrentDirectoryWithSeparator)
{
    fs::current_path(root_);
    // Starts non-empty to show that the call replaces the content instead of appending to it.
    std::string dir = "before";
    EXPECT_EQ(lorvex::GetCurDir(dir), 0);
    EXPECT_EQ(dir, root_.string() + "/");
}

TEST_F(GetCurDirTest, ReportsADeletedCurrentDirectoryAndKeepsTheArgument)
{
    MakeDir("doomed");
    fs::current_path(At("doomed"));
    // The process stays in a directory that no longer has a name, so asking the system for the
    // current path fails.
    fs::remove(At("doomed"));
    prompt_.push_answer(PromptAnswer::ok);
    std::string dir = "held on entry";
    EXPECT_EQ(lorvex::GetCurDir(dir), 1);
    EXPECT_EQ(dir, "held on entry");
    // The message ends with the text the argument held on entry, and it is the only one shown.
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{"Cannot recognize current directory held on entry"});
}

using RemoveFileTest = Sandbox;

TEST_F(RemoveFileTest, AsksFirstWhenToldAndRemovesOnlyOnYes)
{
    struct Case {
        PromptAnswer answer;
        bool removed;
    };
    const std::vector<Case> cases{
        {PromptAnswer::yes, true}, {PromptAnswer::no, false}, {PromptAnswer::cancel, false}};
    for (const auto& c : cases) {
        // Made anew in each round, because the "yes" round deletes it.
        MakeFile("victim.txt");
        prompt_.push_answer(c.answer);
        // The second argument, 1, asks for the question; the third, 0, leaves failure messages on.
        lorvex::RemoveFile(At("victim.txt"), 1, 0);
        EXPECT_EQ(!Exists(At("victim.txt")), c.removed);
        EXPECT_EQ(prompt_.requests().back().text,
                  "Do you really want to remove the file " + At("victim.txt") + " ?");
        EXPECT_EQ(prompt_.requests().back().kind, PromptKind::yes_no_cancel);
    }
    // Three rounds give three questions. A removal that failed after "yes" would have added a
    // fourth request.
    EXPECT_EQ(prompt_.requests().size(), cases.size()) << "no failure messages";
}

TEST_F(RemoveFileTest, ReportsFailureUnlessQuiet)
{
    // A directory is not a file and stays.
    MakeDir("folder");
    for (const std::string& target : {At("missing.txt"), At("folder")}) {
        // The quiet call comes first, while the record is still empty; the same call with the last
        // argument 0 must then add exactly one message.
        lorvex::RemoveFile(target, 0, 1);
        EXPECT_TRUE(prompt_.requests().empty()) << "quiet removal of " << target;

        prompt_.push_answer(PromptAnswer::ok);
        lorvex::RemoveFile(target, 0, 0);
        ASSERT_EQ(prompt_.texts().size(), 1u);
        EXPECT_EQ(prompt_.texts().front(), RemovalFailure(target));
        EXPECT_EQ(prompt_.requests().front().kind, PromptKind::ok);
        // A fresh prompt empties the record, so that the size of 1 and front() refer to the second
        // target in the next round.
        prompt_ = platform::ScriptedPrompt{};
    }
    EXPECT_TRUE(fs::is_directory(At("folder")));
}

TEST_F(RemoveFileTest, RemovesASymbolicLinkNotItsTarget)
{
    MakeFile("target.txt");
    fs::create_symlink(At("target.txt"), At("link.txt"));
    lorvex::RemoveFile(At("link.txt"), 0, 0);
    // Exists looks at the link itself. fs::exists would follow it and also give false for a link
    // left behind with its target gone.
    EXPECT_FALSE(Exists(At("link.txt")));
    EXPECT_TRUE(fs::exists(At("target.txt")));
}

using RemoveDirTest = Sandbox;

TEST_F(RemoveDirTest, RemovesNestedTreeAndLeavesParentCurrent)
{
    MakeFile("tree/a.txt");
    MakeFile("tree/sub/b.txt");
    MakeFile("tree/sub/deeper/c.txt");
    MakeDir("tree/empty");
    MakeDir("tree/sub/deeper/empty");
    MakeFile("sibling.txt");

    // The first round removes the whole nested tree. For the form with a trailing separator,
    // MakeFile then recreates "tree" with a single file in it.
    for (const std::string& form : {At("tree"), At("tree") + "/"}) {
        SCOPED_TRACE(form);
        MakeFile("tree/again.txt");
        EXPECT_NE(lorvex::RemoveDirAndContent(form), 0);
        EXPECT_FALSE(Exists(At("tree")));
        // Nothing in this test enters root_; the call itself leaves the parent of the removed
        // directory as the current one.
        EXPECT_EQ(fs::current_path(), root_);
    }
    EXPECT_TRUE(fs::exists(At("sibling.txt")));
    EXPECT_TRUE(prompt_.requests().empty());
}

TEST_F(RemoveDirTest, RemovesRelativeDirectory)
{
    MakeFile("work/tree/a.txt");
    fs::current_path(At("work"));
    // The name is resolved against "work", which is also the parent of the removed directory, so
    // the current directory is the same before and after.
    EXPECT_NE(lorvex::RemoveDirAndContent("tree"), 0);
    EXPECT_FALSE(Exists(At("work/tree")));
    EXPECT_EQ(fs::current_path(), root_ / "work");
}

TEST_F(RemoveDirTest, MissingDirectoryRemovesNothing)
{
    MakeFile("keep.txt");
    fs::current_path(root_);
    EXPECT_EQ(lorvex::RemoveDirAndContent(At("missing")), 0);
    // A regular file is refused like a missing directory: the result is 0 and the file stays.
    EXPECT_EQ(lorvex::RemoveDirAndContent(At("keep.txt")), 0);
    EXPECT_TRUE(fs::exists(At("keep.txt")));
    EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(RemoveDirTest, RefusesPathsThatNameNoFolderOfTheTree)
{
    // Run two levels down, so that a refusal that failed could only reach
    // the sandbox itself.  The root is not tried: a wrong answer there is
    // not something a test may risk.
    MakeFile("a/b/c/file.txt");
    // Lies beside "b", so it is lost only if a call climbs to "a"; file.txt under "c" shows damage
    // further down.
    MakeFile("a/other.txt");
    fs::current_path(At("a/b"));
    // Each text is empty or ends in a "." or ".." component. From a/b, "c/.." comes back to a/b
    // and "c/../.." reaches a, so accepting one would remove the current directory or its parent.
    for (const char* bad : {"", ".", "..", "./", "../", "c/..", "c/.", "c/../.."}) {
        EXPECT_EQ(lorvex::RemoveDirAndContent(bad), 0) << "'" << bad << "'";
        EXPECT_TRUE(fs::exists(At("a/b/c/file.txt"))) << "'" << bad << "'";
        EXPECT_TRUE(fs::exists(At("a/other.txt"))) << "'" << bad << "'";
    }
    EXPECT_EQ(fs::current_path(), root_ / "a/b");
}

TEST_F(RemoveDirTest, NeverFollowsSymbolicLinksOutOfTheTree)
{
    MakeFile("outside/precious.txt");
    MakeFile("outside/nested/precious.txt");
    MakeFile("tree/own.txt");
    MakeDir("tree/sub");
    // Links to the same outside folder sit at the top and one level down, so the recursion is
    // checked as well as the first level.
    fs::create_directory_symlink(At("outside"), At("tree/dirlink"));
    fs::create_directory_symlink(At("outside"), At("tree/sub/dirlink"));
    fs::create_symlink(At("outside/precious.txt"), At("tree/filelink"));
    // A link without a target looks absent to a check that follows links. Left in place, it would
    // keep "tree" from being empty and so from being removed.
    fs::create_symlink(At("nowhere"), At("tree/dangling"));

    EXPECT_NE(lorvex::RemoveDirAndContent(At("tree")), 0);
    EXPECT_FALSE(Exists(At("tree")));
    EXPECT_TRUE(fs::exists(At("outside/precious.txt")));
    EXPECT_TRUE(fs::exists(At("outside/nested/precious.txt")));
    EXPECT_TRUE(prompt_.requests().empty());
}

TEST_F(RemoveDirTest, RefusesADirectoryArgumentThatIsALink)
{
    MakeFile("outside/precious.txt");
    fs::create_directory_symlink(At("outside"), At("link"));
    // With a trailing separator the system resolves the link to the folder behind it, so this form
    // can pass for a real directory and is tried separately.
    for (const std::string& form : {At("link"), At("link") + "/"}) {
        EXPECT_EQ(lorvex::RemoveDirAndContent(form), 0) << form;
        EXPECT_TRUE(fs::exists(At("outside/precious.txt")));
        EXPECT_TRUE(fs::is_symlink(At("link")));
    }
}

TEST_F(RemoveDirTest, GoesOnAfterAFileThatCannotBeRemoved)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    MakeFile("tree/locked/stuck.txt");
    MakeFile("tree/free.txt");
    // Without write permission the folder can be listed and entered, but no entry in it can be
    // unlinked.
    fs::permissions(At("tree/locked"), fs::perms::owner_read | fs::perms::owner_exec);
    prompt_.push_answer(PromptAnswer::ok);

    // The result is 0 although part of the tree is gone: it reports whether the whole tree was
    // removed.
    EXPECT_EQ(lorvex::RemoveDirAndContent(At("tree")), 0);
    // Write permission has to come back before TearDown, whose remove_all would otherwise leave
    // the scratch folder behind without a report.
    fs::permissions(At("tree/locked"), fs::perms::owner_all);
    EXPECT_FALSE(Exists(At("tree/free.txt")));
    EXPECT_TRUE(Exists(At("tree/locked/stuck.txt")));
    // One message for the file alone; the folders that stay because they are not empty add none.
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{RemovalFailure(At("tree") + "/locked/stuck.txt")});
}

using CheckInstallationDirTest = Sandbox;

TEST_F(CheckInstallationDirTest, FindsFilesOfAMovedInstallation)
{
    const std::string stored = "/nonexistent-sorvane-old";
    // The two folder names differ only in case, so the test needs a file system that tells them
    // apart.
    MakeFile("New/Scene Data/wood.bmp");
    MakeFile("New/scene data/stone.bmp");
    // rewritten differs from path only for result 0; with 1 and -1 the caller's text stays as it
    // was.
    struct Case {
        std::string path;
        std::string storedDir;
        int result;
        std::string rewritten;
    };
    // For Stone.bmp the rest after the stored folder is "Scene Data/Stone.bmp", which is not under
    // New, but "scene data/stone.bmp" is. In "oldScene Data" the stored text matches without a
    // separator after it, so the path is refused although New holds that wood.bmp.
    const std::vector<Case> cases{
        // Exists as it is.
        {At("New/Scene Data/wood.bmp"), stored, 1, At("New/Scene Data/wood.bmp")},
        // Under the stored folder, found under the new one; the stored folder
        // matches without regard to case, with or without its separator.
        {stored + "/Scene Data/wood.bmp", stored, 0, At("New/Scene Data/wood.bmp")},
        {"/NONEXISTENT-Sorvane-OLD/Scene Data/wood.bmp", stored + "/", 0, At("New/Scene Data/wood.bmp")},
        // Only the lower-case form of the rest exists.
        {stored + "/Scene Data/Stone.bmp", stored, 0, At("New/scene data/stone.bmp")},
        // Not found, not under the stored folder, not longer than it.
        {stored + "/Scene Data/oak.bmp", stored, -1, stored + "/Scene Data/oak.bmp"},
        {"/elsewhere/Scene Data/wood.bmp", stored, -1, "/elsewhere/Scene Data/wood.bmp"},
        {"/nonexistent-sorvane-oldScene Data/wood.bmp", stored, -1,
         "/nonexistent-sorvane-oldScene Data/wood.bmp"},
        {stored, stored, -1, stored},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(lorvex::CheckInstallationDir(path, At("New"), c.storedDir), c.result) << c.path;
        EXPECT_EQ(path, c.rewritten) << c.path;
    }
}

}  // namespace
