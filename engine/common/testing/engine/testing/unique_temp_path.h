#pragma once
// Test support: a path in the temporary folder that no other test process
// uses.  CTest runs every test case as its own process, several at once, so
// a fixed name would be shared (and removed) by concurrent cases.
//
// Every path handed out is removed, with whatever was made there, when the
// test process ends normally: many cases give such a path to scratch
// records or a working folder and never remove it themselves, and each run
// of the suite would otherwise leave them behind.  A child of the process
// (a death test's fork) leaves them to its parent.

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace engine::testing {

class MadeTempPaths {
public:
    void add(const std::filesystem::path& p) {
        std::lock_guard<std::mutex> hold(lock_);
        paths_.push_back(p);
    }
    ~MadeTempPaths() {
        if (::getpid() != owner_) return;
        for (const std::filesystem::path& p : paths_) {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    }

private:
    std::mutex lock_;
    std::vector<std::filesystem::path> paths_;
    pid_t owner_ = ::getpid();
};

inline MadeTempPaths& made_temp_paths() {
    static MadeTempPaths made;
    return made;
}

inline std::filesystem::path unique_temp_path(const std::string& stem) {
    static std::atomic<int> serial{0};
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    made_temp_paths().add(p);
    return p;
}

}  // namespace engine::testing
