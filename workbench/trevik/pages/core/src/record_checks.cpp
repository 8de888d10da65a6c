/*
 * Reads values from an archive and refuses those a record may not hold, and stores rectangles and
 * points in the layout their readers expect. Each checked reader consumes its value first and
 * tests it afterwards, so a refusal leaves the archive past the bad value. Refusals go through
 * RefuseRecord, which throws an ArchiveError naming the record and the problem.
 */
#include "trevik/pages/record_checks.h"

#include <algorithm>
#include <cmath>

#include "platform/archive.h"

namespace trevik {

// Never returns. The readers depend on this: they have no return of their own after a failed
// check.
void RefuseRecord(const std::string& what, const std::string& problem) {
    throw platform::ArchiveError(what + ": " + problem);
}

std::int32_t ReadCount(platform::Archive& archive, const std::string& what, const char* field, std::uint64_t item_bytes,
                       std::int32_t most) {
    const std::int32_t count = archive.read_int32();
    // The negative case must be refused before the cast below, which would turn -1 into a huge
    // unsigned number.
    if (count < 0 || count > most)
        RefuseRecord(what, std::string("the ") + field + " " + std::to_string(count) + " is outside 0.." + std::to_string(most));
    // Compares the claim with the bytes left before a caller allocates or loops: 9 items of 100
    // bytes need 900 remaining bytes. item_bytes should be the least size an item can have, or
    // valid records are refused.
    if (static_cast<std::uint64_t>(count) * item_bytes > archive.remaining())
        RefuseRecord(what, std::string("the ") + field + " " + std::to_string(count) + " is more than the record holds");
    return count;
}

std::int32_t ReadCode(platform::Archive& archive, const std::string& what, const char* field,
                      std::initializer_list<std::int32_t> allowed) {
    const std::int32_t code = archive.read_int32();
    if (std::find(allowed.begin(), allowed.end(), code) == allowed.end()) {
        std::string list;
        // The separator is skipped while the list is empty, so 1 and 2 read as "1, 2".
        for (std::int32_t a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
        RefuseRecord(what, std::string("the ") + field + " " + std::to_string(code) + " is none of " + list);
    }
    return code;
}

// Both bounds are allowed values.
std::int32_t ReadInRange(platform::Archive& archive, const std::string& what, const char* field, std::int32_t lowest,
                         std::int32_t highest) {
    const std::int32_t value = archive.read_int32();
    if (value < lowest || value > highest)
        RefuseRecord(what, std::string("the ") + field + " " + std::to_string(value) + " is outside " +
                               std::to_string(lowest) + ".." + std::to_string(highest));
    return value;
}

double ReadFinite(platform::Archive& archive, const std::string& what, const char* field) {
    const double value = archive.read_double();
    // Refuses NaN as well as both infinities, which would otherwise spread through later
    // calculations.
    if (!std::isfinite(value)) RefuseRecord(what, std::string("the ") + field + " is not a finite number");
    return value;
}

// The casts fix the stored type at 32 bits whatever the members' type. ReadRect must take the four
// values in this same order.
void StoreRect(platform::Archive& archive, const platform::CRect& rect) {
    archive << static_cast<std::int32_t>(rect.left) << static_cast<std::int32_t>(rect.top)
            << static_cast<std::int32_t>(rect.right) << static_cast<std::int32_t>(rect.bottom);
}

platform::CRect ReadRect(platform::Archive& archive) {
    platform::CRect rect;
    // One read per statement keeps the order fixed; as function arguments the reads could run in
    // any order. The edges are not checked, so an inverted rectangle is returned as it was stored.
    rect.left = archive.read_int32();
    rect.top = archive.read_int32();
    rect.right = archive.read_int32();
    rect.bottom = archive.read_int32();
    return rect;
}

void StorePoint(platform::Archive& archive, const platform::CPoint& point) {
    archive << static_cast<std::int32_t>(point.x) << static_cast<std::int32_t>(point.y);
}

platform::CPoint ReadPoint(platform::Archive& archive) {
    platform::CPoint point;
    point.x = archive.read_int32();
    point.y = archive.read_int32();
    return point;
}

}  // namespace trevik
