#pragma once
// Writes that replace a file: the content goes to a temporary file in the
// target's folder, is flushed to disk, and is renamed over the target.  On
// any failure the temporary file is removed and the old target stays as it
// was.  A new file gets the default permissions; a replaced file keeps its
// permission bits.  Temporary files of the same target left by a writer
// that was killed before its rename are removed by the next write; a
// target written with deferred flushes is swept so by its first write in
// the process only, not again at every rewrite of a long run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace platform {

// When the new content reaches the disk.  `now`: before the call returns
// (the file, then the rename).  `deferred`: the rename is atomic as always,
// so other processes see the old or the new content, but the disk flush waits
// for flush_deferred_files(); meant for files a long run rewrites again and
// again, where a flush per write would cost more than the work between them.
enum class Flush { now, deferred };

// Throws FileError naming the file on failure.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                             Flush flush = Flush::now);
void replace_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> content, Flush flush = Flush::now);
// The writer fills a stream; nothing touches the target if it throws.
void replace_file_atomically(const std::filesystem::path& target,
                             const std::function<void(std::ostream&)>& writer);

// A replacement written in pieces at chosen offsets, for content too large
// to be held in memory at once.  The temporary file is made at once with
// its final size (bytes no piece writes read as zeros); commit() flushes it
// and renames it over the target like the writes above.  A writer that is
// destroyed before its commit removes the temporary file and leaves the
// target as it was.  Throws FileError naming the file on failure, and on a
// piece that lies beyond the size.
class PositionedFileWriter {
public:
    PositionedFileWriter(const std::filesystem::path& target, std::uint64_t size);
    ~PositionedFileWriter();
    PositionedFileWriter(const PositionedFileWriter&) = delete;
    PositionedFileWriter& operator=(const PositionedFileWriter&) = delete;

    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Flushes to disk every file written with Flush::deferred since the last
// call, and its folder.  Returns one message naming the file for each that
// could not be flushed (a file removed since is not an error).
std::vector<std::string> flush_deferred_files();

}  // namespace platform
