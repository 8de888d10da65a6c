#pragma once
// Test support: a path in the temporary folder of its own for every test
// case and process, so that cases running in parallel never share files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace scfsetup::testing {

inline std::filesystem::path unique_temp_path(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
    return std::filesystem::temp_directory_path() / (stem + "_" + test + "_" + std::to_string(::getpid()));
}

}  // namespace scfsetup::testing
