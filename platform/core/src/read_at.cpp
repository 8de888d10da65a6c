/*
 * Reads an exact byte range at a file offset with pread, which leaves the descriptor's own
 * position unchanged.
 */
#include "platform/read_at.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace platform {

bool read_fully_at(int fd, char* out, std::int64_t n, std::int64_t at) {
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, static_cast<std::size_t>(n - done), static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes arrived.
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

}  // namespace platform
