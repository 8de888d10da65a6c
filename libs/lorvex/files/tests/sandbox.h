#pragma once
// A scratch folder under the system's temporary directory for tests that
// touch the file system.  It restores the current directory and the prompt,
// and removes the folder afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/prompt.h"

namespace lorvex_test {

namespace fs = std::filesystem;

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCwd_ = fs::current_path();
        std::random_device random;
        root_ = fs::temp_directory_path() /
                ("sorvane-lorvex-files-" + std::to_string(::getpid()) + "-" +
                 std::to_string(random()));
        fs::create_directories(root_);
        root_ = fs::canonical(root_);
    }

    void TearDown() override
    {
        fs::current_path(savedCwd_);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Absolute path of a name inside the sandbox.
    std::string At(const std::string& relative) const { return (root_ / relative).string(); }

    void MakeFile(const std::string& relative, const std::string& content = "x") const
    {
        fs::create_directories(fs::path(At(relative)).parent_path());
        std::ofstream(At(relative)) << content;
    }

    void MakeDir(const std::string& relative) const { fs::create_directories(At(relative)); }

    static bool Exists(const std::string& path)
    {
        std::error_code error;
        return fs::exists(fs::symlink_status(path, error));
    }

    fs::path root_;
    platform::ScriptedPrompt prompt_;

private:
    fs::path savedCwd_;
    platform::ScopedPrompt scopedPrompt_{prompt_};
};

}  // namespace lorvex_test
