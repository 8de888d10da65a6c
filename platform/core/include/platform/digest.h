#pragma once
// The digest a project stores beside a file's bytes, so that bytes damaged
// in the project file are told apart from the bytes that were saved:
// 64-bit FNV-1a.

#include <cstdint>
#include <string_view>

namespace platform {

std::uint64_t StoredBytesDigest(std::string_view bytes) noexcept;

}  // namespace platform
