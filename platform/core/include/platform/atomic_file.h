#pragma once
// Writes that replace a file: the content goes to a temporary file in the
// target's folder, is flushed to disk, and is renamed over the target.  On
// any failure the temporary file is removed and the old target stays as it
// was.  A new file gets the default permissions; a replaced file keeps its
// permission bits.  Temporary files of the same target left by a writer
// that was killed before its rename are removed by the next write.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>

#include "platform/file_error.h"

namespace platform {

// Throws FileError naming the file on failure.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content);
void replace_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> content);
// The writer fills a stream; nothing touches the target if it throws.
void replace_file_atomically(const std::filesystem::path& target,
                             const std::function<void(std::ostream&)>& writer);

}  // namespace platform
