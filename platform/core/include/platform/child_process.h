#pragma once
// A child program started without a shell: argument vector, working
// directory, standard output and standard error merged into one pipe that
// the parent reads without blocking, in blocks.  Standard input is
// /dev/null.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_lines.h"  // LineAssembler, for the child's output

namespace platform {

class ChildProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExitStatus {
    bool exited = false;  // ended through exit(); otherwise killed by `signal`
    int code = 0;         // exit code when exited
    int signal = 0;       // terminating signal when not exited

    bool success() const noexcept { return exited && code == 0; }
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed and reaped, so no zombie stays behind.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path; not searched in PATH) with `arguments`
    // (argv[1..]; argv[0] is the program path) in `working_directory` (the
    // current one when empty).  Throws ChildProcessError naming the program
    // when it cannot be started, e.g. it does not exist or is not executable.
    void start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_directory = {});

    bool started() const noexcept { return pid_ > 0; }
    pid_t pid() const noexcept { return pid_; }
    // The read end of the output pipe (non-blocking), for a notifier; -1 once closed.
    int output_fd() const noexcept { return out_fd_; }

    // Everything readable now, without blocking; "" when nothing is waiting.
    std::string read_available();
    // Waits up to timeout_ms (negative: without limit) until output is
    // readable or closed; true when it is.
    bool wait_readable(int timeout_ms);
    // True once the child and all its descendants closed the output and it
    // has been read to the end.
    bool output_closed() const noexcept { return out_fd_ < 0; }
    // Reads until the output closes (blocking), returns all of it.
    std::string read_all();

    // Exit status if the child has ended, without blocking.
    std::optional<ExitStatus> try_wait();
    // Waits for the child to end.
    ExitStatus wait();
    // Ends the child at once (SIGKILL).  false when it has already been reaped.
    bool kill();

private:
    void close_output() noexcept;

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::optional<ExitStatus> status_;
};

// Sends SIGKILL to process `pid`; false when there is no such process.
bool kill_process(pid_t pid) noexcept;

}  // namespace platform
