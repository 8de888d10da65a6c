// Entering, creating and reading the current directory.  These three keep the
// inverted convention of the system: 0 for success, 1 for failure.
#include "lorvex/paths.h"

#include <filesystem>
#include <system_error>

#include "platform/prompt.h"

namespace fs = std::filesystem;

namespace lorvex {

int ChangeDir(const std::string& directory)
{
    std::error_code error;
    fs::current_path(fs::path(directory), error);
    return error ? 1 : 0;
}

int CreateDir(const std::string& directory)
{
    std::error_code error;
    // create_directory reports an existing directory as "not created" without
    // an error; for the caller both mean the name cannot be used.
    const bool created = !directory.empty() && fs::create_directory(fs::path(directory), error);
    if (created && !error)
        return 0;
    platform::ask("Directory " + directory + " already exists. Please specify another directory.",
                  platform::PromptKind::ok, platform::PromptSeverity::warning);
    return 1;
}

int GetCurDir(std::string& directory)
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) {
        platform::ask("Cannot recognize current directory " + directory, platform::PromptKind::ok,
                      platform::PromptSeverity::warning);
        return 1;
    }
    std::string text = current.string();
    CheckPathSyntax(text);
    directory = std::move(text);
    return 0;
}

}  // namespace lorvex
