#pragma once
// A scratch working folder per test, the current folder while the test
// runs, and a profile that starts empty.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/ui/profile_settings.h"

namespace trevik::test {

class ScratchWork {
public:
    explicit ScratchWork(const std::string& prefix)
        : folder_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        platform::ui::ProfileSettings settings;
        std::error_code ec;
        std::filesystem::remove(settings.FileName(), ec);
    }
    ~ScratchWork() {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(folder_, ec);
    }
    ScratchWork(const ScratchWork&) = delete;
    ScratchWork& operator=(const ScratchWork&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace trevik::test
