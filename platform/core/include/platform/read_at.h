#pragma once
// Reading a byte range of an open file by position.

#include <cstdint>

namespace platform {

// Reads exactly n bytes of the open file fd from byte `at` into out,
// resuming after short reads and interrupted calls.  False when the system
// fails or the file ends first.  The file offset is left alone, so threads
// may share the descriptor.
bool read_fully_at(int fd, char* out, std::int64_t n, std::int64_t at);

}  // namespace platform
