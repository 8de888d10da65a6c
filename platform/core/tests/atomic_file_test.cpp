#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_dir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string content_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesContentKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "project.svp";
    replace_file_atomically(file, std::string_view("first version\n"));
    EXPECT_EQ(content_of(file), "first version\n");

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    replace_file_atomically(file, std::string_view("second\n"));
    EXPECT_EQ(content_of(file), "second\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    replace_file_atomically(file, [](std::ostream& out) { out << 1.5 << ' ' << 1000000 << '\n'; });
    EXPECT_EQ(content_of(file), "1.5 1000000\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"project.svp"});
}

// A deferred write replaces the file as atomically as any other (readers
// see the new content at once, nothing temporary is left), and the later
// flush takes files removed in between without complaint.
TEST(AtomicFile, DeferredWritesReplaceAtOnceAndFlushLater) {
    TempDir dir;
    const auto kept = dir / "run.scf";
    const auto removed = dir / "run.pot";
    replace_file_atomically(kept, std::string_view("iteration 1\n"), Flush::deferred);
    replace_file_atomically(kept, std::string_view("iteration 2\n"), Flush::deferred);
    replace_file_atomically(removed, std::string_view("potential\n"), Flush::deferred);
    EXPECT_EQ(content_of(kept), "iteration 2\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"run.pot", "run.scf"}));
    fs::remove(removed);
    EXPECT_TRUE(flush_deferred_files().empty());
    EXPECT_EQ(content_of(kept), "iteration 2\n");
}

TEST(AtomicFile, FailureLeavesTheOldFileIntact) {
    TempDir dir;
    const auto file = dir / "setup.ini";
    replace_file_atomically(file, std::string_view("kept\n"));

    EXPECT_THROW(replace_file_atomically(file,
                                         [](std::ostream& out) {
                                             out << "half written";
                                             throw std::runtime_error("formatter failed");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(content_of(file), "kept\n");

    // The target is a folder: nothing may happen to it or around it.
    fs::create_directory(dir / "folder");
    EXPECT_THROW(replace_file_atomically(dir / "folder", std::string_view("x")), FileError);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    if (geteuid() != 0) {  // root writes into read-only folders regardless
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(replace_file_atomically(file, std::string_view("lost?\n")), FileError);
        fs::permissions(dir.path(), fs::perms::owner_all);
    }
    EXPECT_EQ(content_of(file), "kept\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "setup.ini"}));
}

TEST(AtomicFile, ErrorsNameTheFile) {
    TempDir dir;
    const auto file = dir / "no-such-folder" / "out.txt";
    try {
        replace_file_atomically(file, std::string_view("x"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

TEST(AtomicFile, ALinkKeepsPointingAtTheReplacedFile) {
    TempDir dir;
    replace_file_atomically(dir / "real.txt", std::string_view("old"));
    fs::create_symlink("real.txt", dir / "link.txt");
    replace_file_atomically(dir / "link.txt", std::string_view("new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(content_of(dir / "real.txt"), "new");
}

// A writer killed in the middle leaves its temporary file; the next write of
// the same file removes it, but not a live writer's, nor another file's.
TEST(AtomicFile, StaleTemporariesOfTheTargetAreRemoved) {
    TempDir dir;
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);  // its id now names no process
    const std::string stale = ".case.ini.tmp-" + std::to_string(dead) + "-0-123";
    const std::string live = ".case.ini.tmp-" + std::to_string(getppid()) + "-0-456";
    const std::string other = ".case.str.tmp-" + std::to_string(dead) + "-0-789";
    const std::string not_ours = ".case.ini.tmp-x-1";
    for (const auto& name : {stale, live, other, not_ours}) std::ofstream(dir / name) << "half";

    replace_file_atomically(dir / "case.ini", std::string_view("whole\n"));
    EXPECT_EQ(content_of(dir / "case.ini"), "whole\n");
    std::vector<std::string> expected{live, other, not_ours, "case.ini"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);

    // A file rewritten with deferred flushes is swept by its first write in
    // the process; a stale file appearing later waits for a write that
    // sweeps again (an ordinary one).
    const std::string scf_stale = ".case.scf.tmp-" + std::to_string(dead) + "-1-1";
    const std::string scf_later = ".case.scf.tmp-" + std::to_string(dead) + "-2-2";
    std::ofstream(dir / scf_stale) << "half";
    replace_file_atomically(dir / "case.scf", std::string_view("1\n"), Flush::deferred);
    EXPECT_FALSE(fs::exists(dir / scf_stale));
    std::ofstream(dir / scf_later) << "half";
    replace_file_atomically(dir / "case.scf", std::string_view("2\n"), Flush::deferred);
    EXPECT_TRUE(fs::exists(dir / scf_later));
    replace_file_atomically(dir / "case.scf", std::string_view("3\n"));
    EXPECT_FALSE(fs::exists(dir / scf_later));
    EXPECT_EQ(content_of(dir / "case.scf"), "3\n");
    EXPECT_TRUE(flush_deferred_files().empty());
}

}  // namespace

// A file written in pieces: the pieces land at their offsets in any order,
// the bytes between them are zeros, the target changes only at the commit
// (keeping its permissions), and a writer given up before its commit, or
// handed a piece past the size, leaves the old target and no temporary.
TEST(AtomicFile, PiecesAtOffsetsReplaceTheFileOnlyAtTheCommit) {
    TempDir dir;
    const auto file = dir / "run.wgt";
    replace_file_atomically(file, std::string_view("old"));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    auto bytes = [](std::string_view s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    {
        PositionedFileWriter w(file, 10);
        w.write_at(6, bytes("tail"));
        w.write_at(0, bytes("he"));
        EXPECT_EQ(content_of(file), "old");
        w.commit();
    }
    EXPECT_EQ(content_of(file), std::string("he\0\0\0\0tail", 10));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run.wgt"});

    { PositionedFileWriter abandoned(file, 4); abandoned.write_at(0, bytes("new!")); }
    try {
        PositionedFileWriter w(file, 4);
        w.write_at(2, bytes("abc"));
        FAIL() << "a piece past the size was taken";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(content_of(file), std::string("he\0\0\0\0tail", 10));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run.wgt"});
}
