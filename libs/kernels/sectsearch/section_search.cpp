#include "kernels/section_search.h"

#include <algorithm>

#include "kernels/charconv.h"

namespace kernels {

namespace {

// The record as compared: exactly 150 characters, folded to lower case.
std::string folded_record(const std::string& line) {
    std::string record = line.substr(0, RECORD_WIDTH);
    record.resize(RECORD_WIDTH, ' ');
    LOWER_CASE(record, RECORD_WIDTH);
    return record;
}

// Does `key` stand at 1-based column j of the record?
bool key_at(const std::string& record, int j, std::string_view key) {
    return std::string_view(record).substr(static_cast<std::size_t>(j - 1), key.size()) == key;
}

// A key of length L is tried at the start columns 1 .. 150 - L, so a key that
// would end in column 150 is never found.
bool holds_head(const std::string& record, std::string_view head) {
    const int last = RECORD_WIDTH - static_cast<int>(head.size());
    for (int j = 1; j <= last; ++j)
        if (key_at(record, j, head)) return true;
    return false;
}

bool holds_mark(const std::string& record, int longest, std::string_view mark, std::string_view excl) {
    const int last = RECORD_WIDTH - longest;
    for (int j = 1; j <= last; ++j)
        if (key_at(record, j, mark) && !key_at(record, j, excl)) return true;
    return false;
}

}  // namespace

SectionExtent LOCATE_SECTION(std::span<const std::string> LINES, std::string_view HEAD,
                             std::string_view MARK, std::string_view EXCL) {
    // Each record is folded when the search reaches it, never ahead: a
    // reader that walks a file section by section (one search from the end
    // of the last section) then reads it once, not once per section.
    const int nlines = static_cast<int>(LINES.size());
    auto folded = [&](int i) { return folded_record(LINES[static_cast<std::size_t>(i - 1)]); };

    int m = 0;
    for (int i = 1; i <= nlines && m == 0; ++i)
        if (holds_head(folded(i), HEAD)) m = i;

    SectionExtent extent;
    if (m == 0) return extent;  // absent: 1, 1, 0
    extent.ISTART = m;
    const int longest = static_cast<int>(std::max({HEAD.size(), MARK.size(), EXCL.size()}));
    for (int d = m + 1; d <= nlines; ++d) {
        if (holds_mark(folded(d), longest, MARK, EXCL)) {
            extent.NSEC1 = extent.NSEC = d - m;
            return extent;
        }
    }
    extent.NSEC1 = extent.NSEC = nlines - m + 1;
    return extent;
}

void LOCATE_SECTION(std::span<const std::string> LINES, int NLINES, int& ISTART, int& NSEC1,
                    int& NSEC, std::string_view HEAD, int LHEAD, std::string_view MARK,
                    int LMARK, std::string_view EXCL, int LEXCL) {
    auto first = [](std::string_view key, int length) {
        return key.substr(0, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(key.size()))));
    };
    const std::size_t count =
        static_cast<std::size_t>(std::clamp(NLINES, 0, static_cast<int>(LINES.size())));
    const SectionExtent extent =
        LOCATE_SECTION(LINES.first(count), first(HEAD, LHEAD), first(MARK, LMARK), first(EXCL, LEXCL));
    ISTART = extent.ISTART;
    NSEC1 = extent.NSEC1;
    NSEC = extent.NSEC;
}

}  // namespace kernels
