#pragma once
// What every fuzz driver shares: a folder of its own for the file a reader
// takes, the engine's log sent nowhere, and the stops a reader may end in
// (a message naming the file is the sound end of a bad input; anything else
// that escapes, a crash or a sanitizer report, is a finding).

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/charconv.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/types.h>
#include <unistd.h>

namespace fuzzing {

// The driver's folder goes when the driver ends normally (the end of its
// time or runs); a crash leaves it, with the input that did it.
class WorkDir {
public:
    WorkDir() : path_(std::filesystem::temp_directory_path() / ("sorvane_fuzz_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~WorkDir() {
        if (::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_ = ::getpid();
};

inline const std::filesystem::path& work_dir() {
    static const WorkDir dir;
    return dir.path();
}

inline std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = (work_dir() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return path;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs a reader with its log discarded; the engine's stops end it quietly.
template <class Read>
void run_reader(Read&& read) {
    // The checks' counts are lower bounds of what a reader builds, and a
    // driver runs under libFuzzer's 4 GB limit (scripts/fuzz), not the
    // machine's memory: they are held to 2 GB, so that a count the machine
    // could hold but the driver's limit cannot stops as it would on a
    // smaller machine.
    static const bool bounded = (engine::bound_available_memory(2.0e9), true);
    (void)bounded;
    static std::ostringstream sink;
    sink.str("");
    engine::set_output(&sink);
    kernels::set_kernel_output(sink);
    try {
        read();
    } catch (const engine::RunStop&) {
    } catch (const kernels::KernelStop&) {
    }
    engine::set_output(nullptr);
}

}  // namespace fuzzing
