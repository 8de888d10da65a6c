// Taking paths and file names apart.  Pure text work: nothing here looks at
// the file system.
#include "lorvex/paths.h"

#include <utility>

namespace lorvex {

void CheckPathSyntax(std::string& path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
}

int GetOneDirUp(const std::string& directory, std::string& parent)
{
    std::string copy = directory;
    CheckPathSyntax(copy);
    // The last '/' closes the directory itself; the one before it closes
    // its parent.
    const auto last = copy.rfind('/');
    if (last == std::string::npos || last == 0) {
        parent = directory;
        return 0;
    }
    const auto second = copy.rfind('/', last - 1);
    if (second == std::string::npos) {
        parent = directory;
        return 0;
    }
    parent = copy.substr(0, second + 1);
    return 1;
}

void GetPathAndName(const std::string& fullName, std::string& path, std::string& name)
{
    // Work on locals: a caller may pass one of its outputs as the full name.
    const auto slash = fullName.rfind('/');
    if (slash == std::string::npos) {
        std::string whole = fullName;
        path.clear();
        name = std::move(whole);
        return;
    }
    std::string after = fullName.substr(slash + 1);
    // "/case.ini" lies in the root; an empty path would send the name to the
    // current directory instead.
    std::string before = slash == 0 ? std::string("/") : fullName.substr(0, slash);
    CheckPathSyntax(before);
    path = std::move(before);
    name = std::move(after);
}

void GetTitleAndExtension(const std::string& fileName, std::string& title,
                          std::string& extension)
{
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        std::string whole = fileName;
        extension.clear();
        title = std::move(whole);
        return;
    }
    std::string before = fileName.substr(0, dot);
    std::string after = fileName.substr(dot + 1);
    title = std::move(before);
    extension = std::move(after);
}

}  // namespace lorvex
