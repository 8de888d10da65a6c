#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kBlockSize = 4096;

std::string error_text(int code) { return std::system_category().message(code); }

// Owns the file actions for the duration of one spawn.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

ExitStatus decode(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill();
        wait();
    }
    close_output();
}

void ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_directory) {
    if (pid_ > 0) throw ChildProcessError("Cannot start " + program.string() + ": a child is already running here");

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw ChildProcessError("Cannot start " + program.string() + ": " + error_text(errno));

    SpawnActions actions;
    int rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), fds[1], STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), fds[1], STDERR_FILENO);
    if (rc == 0 && !working_directory.empty())
        rc = posix_spawn_file_actions_addchdir_np(actions.get(), working_directory.c_str());

    std::vector<std::string> argv_text;
    argv_text.reserve(arguments.size() + 1);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the program is the path given, never
    // looked up in PATH, and no shell sees the arguments.
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        std::string where = working_directory.empty() ? "" : " in " + working_directory.string();
        throw ChildProcessError("Cannot start " + program.string() + where + ": " + error_text(rc));
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    out_fd_ = fds[0];
    status_.reset();
}

void ChildProcess::close_output() noexcept {
    if (out_fd_ >= 0) {
        close(out_fd_);
        out_fd_ = -1;
    }
}

std::string ChildProcess::read_available() {
    std::string result;
    char block[kBlockSize];
    while (out_fd_ >= 0) {
        const ssize_t n = read(out_fd_, block, sizeof block);
        if (n > 0) {
            result.append(block, static_cast<std::size_t>(n));
        } else if (n == 0) {
            close_output();
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            close_output();  // a broken pipe ends the output like EOF
        }
    }
    return result;
}

bool ChildProcess::wait_readable(int timeout_ms) {
    if (out_fd_ < 0) return true;
    pollfd entry{out_fd_, POLLIN, 0};
    for (;;) {
        const int rc = poll(&entry, 1, timeout_ms);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return true;  // let the read report the state
    }
}

std::string ChildProcess::read_all() {
    std::string result;
    while (out_fd_ >= 0) {
        wait_readable(-1);
        result += read_available();
    }
    return result;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
    if (status_ || pid_ <= 0) return status_;
    int raw = 0;
    pid_t rc;
    do {
        rc = waitpid(pid_, &raw, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == pid_) status_ = decode(raw);
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) throw ChildProcessError("No child process to wait for");
    int raw = 0;
    pid_t rc;
    do {
        rc = waitpid(pid_, &raw, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc != pid_) throw ChildProcessError("Waiting for process " + std::to_string(pid_) + ": " + error_text(errno));
    status_ = decode(raw);
    return *status_;
}

bool ChildProcess::kill() {
    if (pid_ <= 0 || status_) return false;
    return ::kill(pid_, SIGKILL) == 0;
}

bool kill_process(pid_t pid) noexcept {
    // 0 and negative ids address process groups or every process: never meant here.
    if (pid <= 0) return false;
    return ::kill(pid, SIGKILL) == 0;
}

}  // namespace platform
