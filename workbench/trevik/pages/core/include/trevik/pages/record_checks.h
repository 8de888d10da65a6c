#pragma once
// Reading the records of plot pages and graphs: every count, kind and code
// is checked before it indexes or sizes anything, and a record that does
// not fit is refused with platform::ArchiveError naming the record and the
// field.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/geometry.h"

namespace platform {
class Archive;
}

namespace trevik {

[[noreturn]] void RefuseRecord(const std::string& what, const std::string& problem);

// A count of items that each take at least `item_bytes` of what follows,
// 0..`most`.
std::int32_t ReadCount(platform::Archive& archive, const std::string& what, const char* field, std::uint64_t item_bytes,
                       std::int32_t most);
// A code that must be one of `allowed`.
std::int32_t ReadCode(platform::Archive& archive, const std::string& what, const char* field,
                      std::initializer_list<std::int32_t> allowed);
// A value within lowest..highest.
std::int32_t ReadInRange(platform::Archive& archive, const std::string& what, const char* field, std::int32_t lowest,
                         std::int32_t highest);
// A finite double.
double ReadFinite(platform::Archive& archive, const std::string& what, const char* field);

// RECT and POINT as int32 pairs.
void StoreRect(platform::Archive& archive, const platform::CRect& rect);
platform::CRect ReadRect(platform::Archive& archive);
void StorePoint(platform::Archive& archive, const platform::CPoint& point);
platform::CPoint ReadPoint(platform::Archive& archive);

}  // namespace trevik
