#pragma once
// A file the engine writes for later runs goes to a temporary name beside
// its target and is renamed over it once complete.  The guard removes the
// temporary when it is not committed: a stop on the way (a NaN found, a full
// disk, an abort) leaves neither a half-written file nor one a later run
// could take.

#include <filesystem>
#include <string>

namespace engine {

class TemporaryFile {
public:
    // The temporary is the target's name with ".tmp" appended.
    explicit TemporaryFile(std::filesystem::path target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }

    // Renames the temporary over the target.  Returns the system's reason
    // when that fails (the temporary is then removed), empty on success.
    std::string commit();

private:
    std::filesystem::path target_, temporary_;
    bool committed_ = false;
};

}  // namespace engine
