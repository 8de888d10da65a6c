/*
 * Copies, compares, stores and loads a text made of separately owned lines. Store and Load must
 * keep the same order: last line index, angle, box, anchor, corners, then the lines. The pointers
 * in TextLines are followed without a test, so none may be null.
 */
#include "trevik/pages/text_record.h"

#include "platform/archive.h"
#include "trevik/pages/record_checks.h"

namespace trevik {

// The lines are held by unique_ptr, so a vector copy is impossible; each line is duplicated and
// the copy shares nothing with the source.
TextLines CopyLines(const TextLines& lines) {
    TextLines copy;
    copy.reserve(lines.size());
    for (const auto& line : lines) {
        auto fresh = std::make_unique<CCharLine>();
        fresh->CopyFrom(*line);
        copy.push_back(std::move(fresh));
    }
    return copy;
}

bool SameLines(const TextLines& a, const TextLines& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!(*a[k] == *b[k])) return false;
    return true;
}

void TextRecord::Store(platform::Archive& archive) const {
    // The index of the last line is stored, not the count: three lines give 2 and an empty text
    // gives -1. The cast to int comes before the subtraction because size() is unsigned.
    archive << static_cast<std::int32_t>(static_cast<int>(lines.size()) - 1) << angle;
    StoreRect(archive, box);
    StorePoint(archive, anchor);
    for (const platform::CPoint& corner : corners) StorePoint(archive, corner);
    for (const auto& line : lines) line->Store(archive);
}

void TextRecord::Load(platform::Archive& archive, const std::string& what) {
    const std::int32_t last_line = archive.read_int32();
    // Each line record holds at least its count and its sentinel.
    constexpr std::uint64_t kLeast = 4 + kLineRecordBytesPerPosition;
    if (last_line < -1 || static_cast<std::uint64_t>(last_line + 1) * kLeast > archive.remaining())
        RefuseRecord(what, "the text claims " + std::to_string(last_line + 1) + " lines, more than the record holds");
    angle = archive.read_int32();
    box = ReadRect(archive);
    anchor = ReadPoint(archive);
    for (platform::CPoint& corner : corners) corner = ReadPoint(archive);
    // Lines are collected apart and moved in at the end, so an exception in one leaves the old
    // lines in place.
    TextLines loaded;
    for (std::int32_t k = 0; k <= last_line; ++k) {
        auto line = std::make_unique<CCharLine>();
        line->Load(archive, what + ", line " + std::to_string(k + 1));
        loaded.push_back(std::move(line));
    }
    lines = std::move(loaded);
}

}  // namespace trevik
