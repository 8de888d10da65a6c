#pragma once
// The run's advisory locks (flock) on its case: one lock file in the working
// folder and one in the scratch folder, so that a second run of the case is
// refused before it reads or writes anything, instead of both runs failing on
// each other's files.  The kernel drops a lock when its holder ends, so the
// lock of a killed run is no lock: the file it leaves is taken by the next run.

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zivazo {

class RunLock {
public:
    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;

    // Locks `path` (created when missing) and writes this process's id into
    // it.  Returns the id of the process that holds it instead (0 when that
    // cannot be read), or nothing when the lock was taken, or the file cannot
    // be created: a folder where no file can be made holds no run's files.
    std::optional<long> take(const std::string& path);
    // Removes the lock files, still locked, and drops the locks.
    void release();

private:
    struct Held {
        std::string path;
        int fd = -1;
    };
    std::vector<Held> held_;
};

// The lock files of a case: the project's "<case>.lock" beside its files and
// "<case>.lock" in the scratch folder, where its scratch files are (once when
// the two are one file).
std::vector<std::string> lock_file_names(const std::string& project, const std::string& scratch_dir);

struct RunState;

// Locks the run's case (run.project) in the working and the scratch folder;
// a case held by another run stops this one with a refusal (exit status 2)
// naming the folder and the other run's process.
void LOCK_CASE(RunState& run);

}  // namespace zivazo
