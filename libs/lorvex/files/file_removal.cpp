// Removing files and whole directory trees.
//
// The tree removal works on directory descriptors (openat/unlinkat with
// O_NOFOLLOW) rather than on path strings or the current directory: a
// symbolic link met inside the tree, or swapped in for a directory while the
// removal runs, is removed as a link and its target is never entered.
#include "lorvex/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/prompt.h"

namespace fs = std::filesystem;

namespace lorvex {
namespace {

void ShowRemovalFailure(const std::string& file)
{
    platform::ask("Error during file removal. File " + file +
                      " either does not exist or system protected.",
                  platform::PromptKind::ok, platform::PromptSeverity::warning);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }

private:
    int fd_;
};

int OpenDirectoryNoFollow(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in a directory, without "." and "..", in the order the system
// lists them.  Read in full before anything is removed, so that removals do
// not disturb the listing.
std::vector<std::string> ListEntries(int dirFd)
{
    std::vector<std::string> names;
    // fdopendir takes over its descriptor; give it a duplicate so that the
    // caller's stays open for the removals.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listFd), &::closedir);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

bool RemoveTree(int parentFd, const std::string& name, const std::string& shownPath);

// Removes what the open directory holds: subdirectories first directly, and
// with their content when they are not empty; every other entry (files,
// symbolic links, special files) as a file, with the failure message.
void RemoveContent(int dirFd, const std::string& shownPath)
{
    for (const std::string& name : ListEntries(dirFd)) {
        struct stat status {};
        const bool isDirectory = ::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISDIR(status.st_mode);
        if (isDirectory) {
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                RemoveTree(dirFd, name, shownPath + name + "/");
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            ShowRemovalFailure(shownPath + name);
        }
    }
}

// Removes the subdirectory `name` of parentFd with its content; true when it
// is gone.  A symbolic link in its place fails to open and is left alone.
bool RemoveTree(int parentFd, const std::string& name, const std::string& shownPath)
{
    {
        const FileDescriptor dir(OpenDirectoryNoFollow(parentFd, name.c_str()));
        if (!dir.valid())
            return false;
        RemoveContent(dir.get(), shownPath);
    }
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

void RemoveFile(const std::string& file, int askUser, int quiet)
{
    if (askUser != 0) {
        const auto answer = platform::ask("Do you really want to remove the file " + file + " ?",
                                          platform::PromptKind::yes_no_cancel,
                                          platform::PromptSeverity::question);
        if (answer != platform::PromptAnswer::yes)
            return;
    }
    // unlink, not remove(): a directory is not a file, and a symbolic link is
    // removed itself rather than its target.
    if (::unlink(file.c_str()) != 0 && quiet == 0)
        ShowRemovalFailure(file);
}

int RemoveDirAndContent(std::string directory)
{
    std::string shownPath = directory;
    CheckPathSyntax(shownPath);

    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    // The empty path, the root and "." or ".." as the last component would
    // address the current directory, the whole system or a parent of the
    // intended folder: never a folder the caller means to delete.
    if (directory.empty() || directory == "/")
        return 0;
    std::error_code error;
    const fs::path target = fs::absolute(fs::path(directory), error);
    if (error)
        return 0;
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return 0;
    const fs::path parent = target.parent_path();

    const FileDescriptor parentFd(
        ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid())
        return 0;
    {
        // O_NOFOLLOW refuses a directory argument that is a symbolic link:
        // its content lies outside the tree the caller named.
        const FileDescriptor dir(OpenDirectoryNoFollow(parentFd.get(), name.c_str()));
        if (!dir.valid())
            return 0;
        RemoveContent(dir.get(), shownPath);
    }
    if (ChangeDir(parent.string()) != 0)
        return 0;
    return ::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) == 0 ? 1 : 0;
}

}  // namespace lorvex
