#pragma once
// Test support: a path in the temporary folder that no other test process
// uses.  CTest runs every test case as its own process, several at once, so
// a fixed name would be shared (and removed) by concurrent cases.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace engine::testing {

inline std::filesystem::path unique_temp_path(const std::string& stem) {
    static std::atomic<int> serial{0};
    return std::filesystem::temp_directory_path() /
           (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
}

}  // namespace engine::testing
