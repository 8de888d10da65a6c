#pragma once
// Test support: a folder of its own in the temporary folder (a path no other
// test process uses), made when the holder is and removed with everything in
// it when the holder goes.

#include "engine/testing/unique_temp_path.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace engine::testing {

struct TempFolder {
    std::filesystem::path path;

    explicit TempFolder(const std::string& stem) : path(unique_temp_path(stem)) {
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const char* name) const { return (path / name).string(); }
};

}  // namespace engine::testing
