#pragma once
// Directory paths, file names, and creating, entering and removing folders
// and files.  The separator is '/' and nothing else: a backslash is an
// ordinary character of a name.  A normalised directory path ends with one
// '/'; the empty path stays empty.
//
// Result convention: 1 for success and 0 for failure, except ChangeDir,
// CreateDir and GetCurDir, which give 0 for success and 1 for failure.
// Messages and questions go through platform::ask (the current Prompt).
//
// ChangeDir and RemoveDirAndContent change the process's current directory;
// callers that need a particular one set it again themselves.

#include <string>

namespace lorvex {

// Appends '/' to a non-empty path that does not end with one.
void CheckPathSyntax(std::string& path);

// Makes the directory current: 0 on success, 1 when it cannot be entered
// (the current directory then stays as it was).
int ChangeDir(const std::string& directory);

// Creates one directory level (its parent must exist): 0 on success.  On any
// failure, an existing directory included, shows "Directory <dir> already
// exist. Please specify another directory." and gives 1.
int CreateDir(const std::string& directory);

// Sets directory to the current directory with a trailing '/' and gives 0.
// The directory may be of any length.  When the current directory cannot be
// read, shows "Cannot recognize current directory <the text held on entry>",
// leaves the argument and gives 1.
int GetCurDir(std::string& directory);

// The parent of a directory: the copy with a trailing '/' up to and including
// its second '/' from the end, result 1 ("/a/b" and "/a/b/" give "/a/").
// With fewer than two '/' ("/", a bare name, the empty text) parent is the
// directory exactly as passed and the result 0.
int GetOneDirUp(const std::string& directory, std::string& parent);

// Splits at the last '/': name is the text after it, path the text before it
// with a trailing '/' ("/data/case.ini" gives "/data/" and "case.ini").
// Without a '/' the path is empty and the name the whole text.  A name right
// under the root keeps "/" as its path, so that path + name still addresses
// the same file.
void GetPathAndName(const std::string& fullName, std::string& path, std::string& name);

// Splits at the last "." of the whole text (folder part included): title
// before it, extension after it without the ".".  Without a "." the title is
// the whole text and the extension empty.
void GetTitleAndExtension(const std::string& fileName, std::string& title,
                          std::string& extension);

// Removes a file (never a directory; a symbolic link itself, not its target).
// With askUser nonzero the user is first asked "Do you really want to remove the
// file <file> ?" and nothing happens unless the answer is Yes.  A failure
// shows "Error during file removal. File <file> either does not exist or
// system protected." unless quiet is nonzero.
void RemoveFile(const std::string& file, int askUser, int quiet);

// Removes a directory with all its files and subdirectories; nonzero when the
// directory itself was removed, 0 otherwise.  Symbolic links inside the tree
// are removed as links and never followed; a directory argument that is
// itself a symbolic link is refused, as are the empty path, "/", and a path
// whose last component is "." or "..".  A file that cannot be removed shows
// the failure message of RemoveFile and the work goes on with the rest.  On
// return the current directory is the parent of the directory whenever that
// parent could be entered.
int RemoveDirAndContent(std::string directory);

// Finds a file that a stored document names under another installation:
//   1  the path exists as it is (file or directory), unchanged;
//   0  the path began with storedDir (compared without regard to the case of
//      A-Z) and the same rest under installDir exists; the path is rewritten;
//  -1  neither; the path is unchanged.
// The rest keeps its letter case; when only its lower-case form exists under
// installDir, that form is taken.
int CheckInstallationDir(std::string& path, const std::string& installDir,
                         const std::string& storedDir);

}  // namespace lorvex
