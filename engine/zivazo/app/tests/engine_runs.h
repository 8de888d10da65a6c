#pragma once
// Runs of the staged zivazo as a child process for the end-to-end tests:
// temporary run folders, copies of the examples with edited settings, and
// the numbers a run's listing prints.

#include "engine/testing/read_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zivazo_testing {

namespace fs = std::filesystem;
using engine::testing::read_file;

inline const std::string kZivazo = std::string(SORVANE_STAGE_DIR) + "/bin/zivazo";

struct Folder {
    fs::path dir;
    explicit Folder(const std::string& tag) {
        static int counter = 0;  // one per process, shared by every test file
        dir = fs::temp_directory_path() /
              ("zivazo_scf_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(dir);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
};

// One run of the engine in `run` with the control file `control`; standard
// output goes to a file beside the run folder's files (named so that no run
// file kind has it).
class EngineRun {
public:
    EngineRun(const Folder& run, const std::string& project, const std::string& control)
        : out_path_(run.dir / ("listing_of_" + control)) {
        const std::string line = run.dir.string() + "|" + run.dir.string() + "/|" + SORVANE_STAGE_DIR +
                                 "/share/sorvane/Nuvrel/|" + control + "|" + project + ".log|" + project + ".abr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (out_path_.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, run.dir.c_str());
        std::vector<char*> argv{const_cast<char*>(kZivazo.c_str()), const_cast<char*>(line.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, kZivazo.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EngineRun() {
        if (status_ < 0) wait();
    }
    int wait() {
        if (status_ >= 0) return status_;
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    std::string out() const { return read_file(out_path_); }
    // Polls the listing until it holds `text` or the child has ended.
    bool wait_for_output(const std::string& text) {
        for (;;) {
            if (out().find(text) != std::string::npos) return true;
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    fs::path out_path_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A temporary copy of an example with textual edits of its INIFILE.
inline void copy_example(const Folder& run, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string ini = read_file(fs::path(SORVANE_EXAMPLES_DIR) / name / (name + ".ini"));
    for (const auto& [from, to] : edits) {
        const auto p = ini.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) ini.replace(p, from.size(), to);
    }
    run.write(name + ".ini", ini);
    fs::copy_file(fs::path(SORVANE_EXAMPLES_DIR) / name / (name + ".str"), run.dir / (name + ".str"));
    run.write(name + ".ctr", name + "\nini+str+scs\ncon+scf\n");
}

// The numbers after every occurrence of `label`, in order.
inline std::vector<double> numbers_after(const std::string& out, const std::string& label, int which = 0) {
    std::vector<double> v;
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
        std::istringstream in(out.substr(at + label.size(), 120));
        double x = std::nan("");
        for (int i = 0; i <= which; ++i) in >> x;
        v.push_back(x);
    }
    return v;
}

inline double last_number_after(const std::string& out, const std::string& label, int which = 0) {
    const auto v = numbers_after(out, label, which);
    EXPECT_FALSE(v.empty()) << label << "\n" << out;
    return v.empty() ? std::nan("") : v.back();
}

inline bool converged(const std::string& out) {
    return out.find("\n Total energy convergence reached\n") != std::string::npos ||
           out.find("\n Charge density convergence reached\n") != std::string::npos;
}

}  // namespace zivazo_testing
