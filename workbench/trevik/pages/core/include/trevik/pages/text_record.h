#pragma once
// The formatted text of a text region and its record: lines of CCharLine
// laid out from an anchor and turned by one angle about it, with the box
// and the four corners of the last layout.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "trevik/pages/char_line.h"

namespace platform {
class Archive;
}

namespace trevik {

using TextLines = std::vector<std::unique_ptr<CCharLine>>;

TextLines CopyLines(const TextLines& lines);
bool SameLines(const TextLines& a, const TextLines& b);

struct TextRecord {
    std::int32_t angle = 0;  // degrees, counter-clockwise on the page
    platform::CRect box;     // bounding box of the turned text
    platform::CPoint anchor; // left end of the first baseline
    // Top-left, top-right, bottom-left, bottom-right of the unturned box,
    // turned about the anchor.
    std::array<platform::CPoint, 4> corners{};
    TextLines lines;

    void Store(platform::Archive& archive) const;
    // Replaces the lines; throws platform::ArchiveError naming `what`.
    void Load(platform::Archive& archive, const std::string& what);
};

}  // namespace trevik
