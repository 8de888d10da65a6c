/*
 * Builds, scales, compares and archives a line of formatted characters as one flat array of
 * positions, each holding a full format and the index where its run starts. The constructor puts
 * the sentinel at index 0, AppendChar works out run starts as text arrives, and Load takes them
 * from the record instead. Face names pass through set_face on both ways in, which keeps the bytes
 * behind the NUL zero for Store.
 */
#include "trevik/pages/char_line.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fenwic/numeric.h"
#include "platform/archive.h"

namespace trevik {

std::string CharFormat::face() const {
    // Without a NUL in the array the search ends at its end and the name is all 32 bytes; Load
    // meets this case with raw record bytes.
    const auto end = std::find(szFaceName.begin(), szFaceName.end(), '\0');
    return std::string(szFaceName.begin(), end);
}

void CharFormat::set_face(const std::string& name) {
    szFaceName.fill('\0');
    // At most 31 bytes go over the zeros, so the last byte stays NUL: a 40-byte name keeps its
    // first 31.
    const std::size_t n = std::min<std::size_t>(name.size(), kFaceBytes - 1);
    std::memcpy(szFaceName.data(), name.data(), n);
}

bool IsSameFormat(const CharFormat& a, const CharFormat& b) {
    return a.cbSize == b.cbSize && a.dwMask == b.dwMask && a.dwEffects == b.dwEffects && a.yHeight == b.yHeight &&
           a.yOffset == b.yOffset && a.crTextColor == b.crTextColor && a.bCharSet == b.bCharSet &&
           a.bPitchAndFamily == b.bPitchAndFamily && a.face() == b.face();
}

CCharLine::CCharLine() {
    positions_.reserve(132);
    // An empty line therefore has GetCount() 1 and last() 0.
    positions_.emplace_back();
}

const CCharLine::Position& CCharLine::at(int position) const {
    if (position < 0 || position >= GetCount())
        throw std::out_of_range("text line position " + std::to_string(position) + " outside 0.." + std::to_string(last()));
    return positions_[static_cast<std::size_t>(position)];
}

// The first visible character never joins the sentinel's run, even with an all-zero format. "ab"
// in one face followed by "c" in another gets the run starts 1, 1, 3.
void CCharLine::AppendChar(std::uint8_t character, const CharFormat& format) {
    // GetCount() is still the old size, which is the index the new position will take. Copying
    // here, before push_back can move the storage, lets `format` refer to a position of this same
    // line.
    Position added{character, format, GetCount()};
    added.format.set_face(format.face());
    // A position joins the run of the one before when their formats agree.
    if (GetCount() >= 2 && IsSameFormat(added.format, positions_.back().format)) added.run_start = positions_.back().run_start;
    positions_.push_back(added);
}

void CCharLine::CopyFrom(const CCharLine& other) {
    if (&other == this) return;
    positions_ = other.positions_;
    ascent_ = other.ascent_;
    descent_ = other.descent_;
}

void CCharLine::ScaleSizes(double factor) {
    // Run starts are left alone, so neighbouring runs whose sizes round to the same value remain
    // separate runs.
    for (Position& p : positions_) {
        p.format.yHeight = fenwic::NINT(p.format.yHeight * factor);
        p.format.yOffset = fenwic::NINT(p.format.yOffset * factor);
    }
}

void CCharLine::Store(platform::Archive& archive) const {
    // The last position, not the count: "ab" writes 2, then three positions with the sentinel, 4 +
    // 3 x 63 = 193 bytes.
    archive << static_cast<std::int32_t>(last());
    for (const Position& p : positions_) {
        const std::uint8_t character = p.character;
        archive.write_bytes({&character, 1});
        const CharFormat& f = p.format;
        archive << f.cbSize << f.dwMask << f.dwEffects << f.yHeight << f.yOffset << f.crTextColor;
        const std::uint8_t sets[2] = {f.bCharSet, f.bPitchAndFamily};
        archive.write_bytes(sets);
        archive.write_bytes({reinterpret_cast<const std::uint8_t*>(f.szFaceName.data()), kFaceBytes});
        archive << static_cast<std::int32_t>(p.run_start);
    }
}

void CCharLine::Load(platform::Archive& archive, const std::string& what) {
    const std::int32_t last_position = archive.read_int32();
    if (last_position < 0 ||
        static_cast<std::uint64_t>(last_position + 1) * kLineRecordBytesPerPosition > archive.remaining())
        throw platform::ArchiveError(what + ": the line claims " + std::to_string(last_position) +
                                     " characters, more than the record holds");
    positions_.assign(static_cast<std::size_t>(last_position) + 1, Position{});
    for (std::int32_t k = 0; k <= last_position; ++k) {
        Position& p = positions_[static_cast<std::size_t>(k)];
        archive.read_bytes({&p.character, 1});
        CharFormat& f = p.format;
        f.cbSize = archive.read_int32();
        f.dwMask = archive.read_uint32();
        f.dwEffects = archive.read_uint32();
        f.yHeight = archive.read_int32();
        f.yOffset = archive.read_int32();
        f.crTextColor = archive.read_uint32();
        std::uint8_t sets[2];
        archive.read_bytes(sets);
        f.bCharSet = sets[0];
        f.bPitchAndFamily = sets[1];
        std::array<char, kFaceBytes> face{};
        archive.read_bytes({reinterpret_cast<std::uint8_t*>(face.data()), kFaceBytes});
        f.szFaceName = face;
        // Clears whatever the record held behind the NUL and cuts a name without one to 31 bytes.
        // face() returns its own string, so set_face may wipe the array first.
        f.set_face(f.face());
        const std::int32_t run_start = archive.read_int32();
        // A position may name itself, as the first of a run does; position 0 can only name 0.
        if (run_start < 0 || run_start > k)
            throw platform::ArchiveError(what + ": position " + std::to_string(k) + " names the run start " +
                                         std::to_string(run_start) + ", not one of the positions before it");
        p.run_start = run_start;
    }
    // The record carries no extent, so the one from an earlier layout must not outlive the old
    // text.
    ascent_ = descent_ = 0;
}

// The extent is left out, so a line equals its reloaded copy before that is laid out.
bool CCharLine::operator==(const CCharLine& other) const {
    if (GetCount() != other.GetCount()) return false;
    for (int k = 0; k < GetCount(); ++k) {
        const Position &a = positions_[static_cast<std::size_t>(k)], &b = other.positions_[static_cast<std::size_t>(k)];
        if (a.character != b.character || a.run_start != b.run_start || !IsSameFormat(a.format, b.format)) return false;
    }
    return true;
}

}  // namespace trevik
