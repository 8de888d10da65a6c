// Finding a file that a stored document names under the installation folder
// it was written with, when the suite now lives elsewhere.
#include "lorvex/paths.h"

#include <filesystem>
#include <system_error>

#include "lorvex/conversions.h"

namespace fs = std::filesystem;

namespace lorvex {
namespace {

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

std::string LowerCase(std::string text)
{
    ConvertToLowCase(text);
    return text;
}

}  // namespace

int CheckInstallationDir(std::string& path, const std::string& installDir,
                         const std::string& storedDir)
{
    if (Exists(path))
        return 1;
    if (path.size() <= storedDir.size())
        return -1;

    std::string stored = storedDir;
    std::string install = installDir;
    CheckPathSyntax(stored);
    CheckPathSyntax(install);
    // The stored folder is matched without regard to letter case, as it was
    // written on a system that ignores case.
    if (LowerCase(path).compare(0, stored.size(), LowerCase(stored)) != 0)
        return -1;
    const std::string rest = path.substr(stored.size());

    // This file system tells letter cases apart: the rest is tried as stored
    // first, then in lower case, under the installation folder as given.
    for (const std::string& candidate : {install + rest, install + LowerCase(rest)}) {
        if (Exists(candidate)) {
            path = candidate;
            return 0;
        }
    }
    return -1;
}

}  // namespace lorvex
