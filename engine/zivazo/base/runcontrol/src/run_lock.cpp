/*
 * Keeps two runs from working on the same case at once, by holding an flock on a lock file in the
 * working folder and, where that is a different file, on one in the scratch folder. LOCK_CASE
 * takes them in that order and refuses the run when another process holds either. It needs
 * run.project, so VEKINP must have read the case before. RunLock keeps the descriptors open
 * because a lock ends with its descriptor.
 */
#include "runcontrol/run_lock.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zivazo {

namespace {

// The id a holder wrote; it writes it right after taking the lock, so a
// moment is allowed for it.
long holder_of(int fd) {
    // Fifty tries 2 ms apart wait about 0.1 s in all; after that 0 stands for an unknown holder.
    for (int attempt = 0; attempt < 50; ++attempt) {
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        if (got > 0) {
            const long pid = std::strtol(text, nullptr, 10);
            if (pid > 0) return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

bool same_inode(int fd, const std::string& path) {
    struct stat open_file {}, named {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

}  // namespace

RunLock::~RunLock() { release(); }

// The source is emptied so that its destructor does not unlink and close what now belongs to this
// object.
RunLock::RunLock(RunLock&& other) noexcept : held_(std::move(other.held_)) { other.held_.clear(); }

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::move(other.held_);
        other.held_.clear();
    }
    return *this;
}

// Returns the holder's process id when another run has the lock. An empty result lets the run go
// on, either with the lock or because the file could not be opened or locked here.
std::optional<long> RunLock::take(const std::string& path) {
    for (;;) {
        // Opened without O_TRUNC, since the file may carry the id of another holder; it is cut
        // only once the lock is ours. O_CLOEXEC keeps a program started by this run from
        // inheriting the descriptor and with it the lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return std::nullopt;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const long pid = errno == EWOULDBLOCK ? holder_of(fd) : -1;
            ::close(fd);
            if (pid < 0) return std::nullopt;  // a file system without locks
            return pid;
        }
        // The holder before us may have removed the file after we opened
        // it: the lock is then on a file no other run can find.
        if (!same_inode(fd, path)) {
            ::close(fd);
            continue;
        }
        const std::string id = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
            // The lock holds without the id; a refused run then names process 0.
        }
        held_.push_back({path, fd});
        return std::nullopt;
    }
}

// Each name is removed while its lock still holds. If the file were closed first, another run
// could lock it and then lose the name to our unlink, and a third run would lock a new file beside
// it.
void RunLock::release() {
    for (const Held& h : held_) {
        ::unlink(h.path.c_str());
        ::close(h.fd);
    }
    held_.clear();
}

std::vector<std::string> lock_file_names(const std::string& project, const std::string& scratch_dir) {
    std::vector<std::string> names{file_name(project, "lock")};
    const std::string scratch = scratch_file_name(scratch_dir, project, ".lock");
    std::error_code ec;
    const auto canonical = [&ec](const std::string& p) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    };
    // flock treats two opens of one file as rivals even within one process, so a file listed twice
    // would make the run refuse itself.
    if (canonical(scratch) != canonical(names.front())) names.push_back(scratch);
    return names;
}

void LOCK_CASE(RunState& run) {
    const std::vector<std::string> names = lock_file_names(run.project, run.files.SCRATCH_DIR);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<long> holder = run.lock.take(names[i]);
        if (!holder) continue;
        std::error_code ec;
        const std::string where =
            i == 0 ? std::filesystem::absolute(names[i], ec).parent_path().string() : run.files.SCRATCH_DIR;
        run.lock.release();
        engine::write_line(" Terminated in <VEKINP>:");
        engine::write_line(" The case " + case_name(run.project) + " in " + std::string(i == 0 ? "the working folder " : "the scratch folder ") +
                           where + " is in use by another run (process " + std::to_string(*holder) + ").");
        engine::TERMINATE(" ", engine::StopKind::refused);
    }
}

}  // namespace zivazo
