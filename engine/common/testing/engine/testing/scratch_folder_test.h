#pragma once
// Test support: a fixture whose every test case gets a scratch folder of its
// own (removed afterwards) and has OUTPUT_UNIT written into `log`.  CTest
// runs the cases as separate processes side by side, so the folder's name
// holds the process id and the case's name.

#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

namespace engine::testing {

class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(std::string stem) : stem_(std::move(stem)) {}

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              (stem_ + "_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        set_output(&log);
    }
    void TearDown() override {
        set_output(nullptr);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::ostringstream log;

private:
    std::string stem_;
};

}  // namespace engine::testing
