#pragma once
// Test helpers: a run state with captured output, scripted input and a
// private temporary folder.

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "runcontrol/run_state.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zivazo::testing {

struct RunFixture {
    std::filesystem::path dir;
    std::filesystem::path caller_dir;
    engine::testing::CapturedOutput out;
    std::istringstream terminal;
    RunState run;

    explicit RunFixture(const std::string& tag) {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("runcontrol_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir);
        // The run's relative names and its scratch files (its case's lock
        // files among them) land in the fixture's folder, not in folders
        // that test processes share.
        std::error_code ec;
        caller_dir = std::filesystem::current_path(ec);
        std::filesystem::current_path(dir, ec);
        SET_DEFAULTS(run.files);
        run.files.SCRATCH_DIR = dir.string() + "/";
        run.files.ABORT_NAME = path("case.abr");
        run.terminal = &terminal;
    }
    ~RunFixture() {
        std::error_code ec;
        std::filesystem::current_path(caller_dir, ec);
        std::filesystem::remove_all(dir, ec);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void use_terminal(const std::string& text) {
        terminal.str(text);
        terminal.clear();
        run.files.INPUT_UNIT = run.files.TERMINAL_UNIT;
    }
    void use_control_file(const std::string& text) {
        write("case.ctr", text);
        run.files.CONTROL_NAME = path("case.ctr");
        run.files.INPUT_UNIT = 100;
    }
    std::vector<std::string> lines() const { return out.lines(); }
};

// Runs work and returns the stop it ended with, if any.
template <class Work>
std::optional<engine::RunStop> stop_of(Work&& work) {
    try {
        work();
    } catch (const engine::RunStop& stop) {
        return stop;
    }
    return std::nullopt;
}

}  // namespace zivazo::testing
