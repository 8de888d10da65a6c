#pragma once
// CRC-32C (the Castagnoli polynomial), the checksum every record of the
// engine's kept binary files carries, so that a damaged file is rebuilt
// instead of taken as valid.  A continued sum: crc32c(b, crc32c(a)) is the
// sum of a followed by b.

#include <cstddef>
#include <cstdint>

namespace engine {

std::uint32_t crc32c(const void* data, std::size_t bytes, std::uint32_t crc = 0);

namespace detail {
// The same sum by tables, eight bytes a step: what crc32c takes on a
// processor without the CRC-32C instruction.
std::uint32_t crc32c_tables(const void* data, std::size_t bytes, std::uint32_t crc = 0);
}  // namespace detail

}  // namespace engine
