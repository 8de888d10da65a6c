#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <locale>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path folder_of(const std::filesystem::path& target) {
    return target.parent_path().empty() ? "." : target.parent_path();
}

std::string error_text(int code) { return std::system_category().message(code); }

[[noreturn]] void fail(const std::filesystem::path& target, const std::string& why) {
    throw FileError("Cannot write " + target.string() + ": " + why);
}

// Closes and, unless released, removes the temporary file.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!released_) unlink(path_.c_str());
    }
    TemporaryFile(TemporaryFile&& other) noexcept
        : fd_(other.fd_), path_(std::move(other.path_)), released_(other.released_) {
        other.fd_ = -1;
        other.released_ = true;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    int close_now() {
        const int rc = close(fd_);
        fd_ = -1;
        return rc;
    }
    void release() { released_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    bool released_ = false;
};

// The temporary names of a target: "." + its name + ".tmp-" + the writer's
// process id + "-" + a counter + "-" + a random number.
std::string temporary_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

// A writer killed between creating its temporary file and the rename leaves
// the file behind.  Those of this target whose writer is gone are removed;
// a live writer's file (another process saving the same file now) is left.
void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::filesystem::path folder = folder_of(target);
    const std::string prefix = temporary_prefix(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        pid_t writer = 0;
        const auto [end, code] = std::from_chars(rest.data(), rest.data() + dash, writer);
        if (code != std::errc{} || end != rest.data() + dash || writer <= 0) continue;
        if (writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

// A fresh name in the target's folder, created exclusively; the umask
// applies as to any new file.  The random part comes from a generator each
// thread seeds once: the process id and the counter make the name unique
// already, and the exclusive creation guards against any clash.
TemporaryFile create_temporary(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 entropy{std::random_device{}()};
    const std::filesystem::path folder = folder_of(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_prefix(target) + std::to_string(getpid()) +
                                 "-" + std::to_string(counter++) + "-" + std::to_string(entropy());
        const std::filesystem::path path = folder / name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return TemporaryFile(fd, path);
        if (errno != EEXIST) fail(target, "cannot create a temporary file in " + folder.string() + ": " + error_text(errno));
    }
    fail(target, "cannot create a temporary file in " + folder.string());
}

// The targets written with Flush::deferred and not flushed yet, and every
// target a deferred write has swept of stale temporaries in this process.
struct DeferredFiles {
    std::mutex lock;
    std::set<std::filesystem::path> targets;
    std::set<std::filesystem::path> swept;
};

DeferredFiles& deferred_files() {
    static DeferredFiles files;
    return files;
}

// Flushes a folder's entries (a rename into it); a folder that cannot be
// synced is not an error, the data being safe already.
void flush_folder(const std::filesystem::path& folder) {
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
}

}  // namespace

std::vector<std::string> flush_deferred_files() {
    std::set<std::filesystem::path> targets;
    {
        DeferredFiles& files = deferred_files();
        const std::lock_guard<std::mutex> guard(files.lock);
        targets.swap(files.targets);
    }
    std::vector<std::string> failures;
    std::set<std::filesystem::path> folders;  // each synced once, after its files
    for (const std::filesystem::path& target : targets) {
        const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) failures.push_back("Cannot flush " + target.string() + " to disk: " + error_text(errno));
            continue;
        }
        if (fsync(fd) != 0) failures.push_back("Cannot flush " + target.string() + " to disk: " + error_text(errno));
        close(fd);
        folders.insert(folder_of(target));
    }
    for (const std::filesystem::path& folder : folders) flush_folder(folder);
    return failures;
}

namespace {

// What a replacement knows of its target before the temporary file is
// made: the file a link names, and the permissions a replaced file keeps.
struct Replacement {
    std::filesystem::path requested;
    std::filesystem::path target;
    std::filesystem::path absolute_target;  // deferred flushes only
    bool exists = false;
    mode_t mode = 0;
    Flush flush = Flush::now;
};

Replacement begin_replacement(const std::filesystem::path& requested, Flush flush) {
    Replacement r;
    r.requested = requested;
    r.target = requested;
    r.flush = flush;
    std::error_code error;
    // One look at the name: a link is followed, so the file it names is
    // replaced and the link stays; else the status of the name itself says
    // whether it is a folder and which permissions a replaced file keeps.
    struct stat old_status;
    r.exists = lstat(requested.c_str(), &old_status) == 0;
    if (r.exists && S_ISLNK(old_status.st_mode)) {
        r.target = std::filesystem::weakly_canonical(requested, error);
        if (error) fail(requested, "cannot follow the link: " + error.message());
        r.exists = stat(r.target.c_str(), &old_status) == 0;
    }
    if (r.exists && S_ISDIR(old_status.st_mode)) fail(requested, "it is a folder");
    if (r.exists) r.mode = old_status.st_mode & 07777;

    // A file rewritten again and again with deferred flushes (the files of a
    // long run) is swept on its first write in the process; other writes
    // sweep every time.
    bool sweep = true;
    if (flush == Flush::deferred) {
        // Kept absolute: the flush must find the file after a change of folder.
        r.absolute_target = std::filesystem::absolute(r.target);
        DeferredFiles& files = deferred_files();
        const std::lock_guard<std::mutex> guard(files.lock);
        sweep = files.swept.insert(r.absolute_target).second;
    }
    if (sweep) remove_stale_temporaries(r.target);
    return r;
}

// Writes `size` bytes at `offset` of the temporary file.
void write_all(const Replacement& r, int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(r.requested, error_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
}

// The permissions, the flush and the rename of a written temporary file.
void finish_replacement(Replacement& r, TemporaryFile& temporary) {
    if (r.exists && fchmod(temporary.fd(), r.mode) != 0)
        fail(r.requested, "cannot keep its permissions: " + error_text(errno));
    if (r.flush == Flush::now && fsync(temporary.fd()) != 0) fail(r.requested, error_text(errno));
    if (temporary.close_now() != 0) fail(r.requested, error_text(errno));
    if (rename(temporary.path().c_str(), r.target.c_str()) != 0) fail(r.requested, error_text(errno));
    temporary.release();

    if (r.flush == Flush::now) {
        // Make the rename itself durable.
        flush_folder(folder_of(r.target));
    } else {
        DeferredFiles& files = deferred_files();
        const std::lock_guard<std::mutex> guard(files.lock);
        files.targets.insert(std::move(r.absolute_target));
    }
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& requested,
                             std::span<const std::uint8_t> content, Flush flush) {
    Replacement r = begin_replacement(requested, flush);
    TemporaryFile temporary = create_temporary(r.target);
    write_all(r, temporary.fd(), content.data(), content.size(), 0);
    finish_replacement(r, temporary);
}

struct PositionedFileWriter::State {
    Replacement replacement;
    TemporaryFile temporary;
    std::uint64_t size = 0;
    bool committed = false;
};

PositionedFileWriter::PositionedFileWriter(const std::filesystem::path& target, std::uint64_t size) {
    Replacement r = begin_replacement(target, Flush::now);
    TemporaryFile temporary = create_temporary(r.target);
    if (ftruncate(temporary.fd(), static_cast<off_t>(size)) != 0) fail(target, error_text(errno));
    state_.reset(new State{std::move(r), std::move(temporary), size});
}

PositionedFileWriter::~PositionedFileWriter() = default;

void PositionedFileWriter::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (state_->committed) fail(state_->replacement.requested, "a piece written after the file was complete");
    if (offset > state_->size || bytes.size() > state_->size - offset)
        fail(state_->replacement.requested, "a piece of " + std::to_string(bytes.size()) + " bytes at " +
                                                std::to_string(offset) + " lies beyond its size of " +
                                                std::to_string(state_->size) + " bytes");
    write_all(state_->replacement, state_->temporary.fd(), bytes.data(), bytes.size(), offset);
}

void PositionedFileWriter::commit() {
    if (state_->committed) return;
    finish_replacement(state_->replacement, state_->temporary);
    state_->committed = true;
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view content, Flush flush) {
    replace_file_atomically(
        target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
        flush);
}

void replace_file_atomically(const std::filesystem::path& target,
                             const std::function<void(std::ostream&)>& writer) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    writer(stream);
    if (!stream) fail(target, "the content could not be formatted");
    replace_file_atomically(target, std::string_view(stream.view()));
}

}  // namespace platform
