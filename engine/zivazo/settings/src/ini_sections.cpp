/*
 * Finds marked sections in a file's text records and reads or relabels what they hold. The
 * function locate turns one search into a Section, which pairs a view of the caller's records with
 * a working copy of them. The view owns nothing, so the record vector must outlive the Section and
 * must not be resized while it is in use. For sort sections, locate_sort_block narrows the records
 * once, and repeated next_sort_section calls then walk through that block.
 */
#include "ini_sections.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/section_search.h"

#include <algorithm>
#include <cmath>

namespace zivazo {

std::string label40(std::string_view text) {
    std::string out(text.substr(0, std::min<std::size_t>(text.size(), 40)));
    out.resize(40, ' ');
    return out;
}

// The search reports a 1-based start, so istart = 4 makes sect begin at records[3]. A start of 0
// wraps to a huge index and gives an empty view. The view runs to the end of the records, not of
// the section, so readers must bound themselves by nsec. The working copy holds at least one blank
// record even when nothing was found.
Section locate(std::span<Record> records, std::string_view head, std::string_view mark,
               std::string_view exclude) {
    const auto extent =
        kernels::LOCATE_SECTION(std::span<const std::string>(records.data(), records.size()), head,
                                mark, exclude);
    Section s;
    s.istart = extent.ISTART;
    s.nsec1 = extent.NSEC1;
    s.nsec = extent.NSEC;
    const auto first = static_cast<std::size_t>(s.istart - 1);
    s.sect = first < records.size() ? records.subspan(first) : std::span<Record>();
    s.work.assign(static_cast<std::size_t>(std::max(s.nsec1, 1)), Record(RECORD_WIDTH, ' '));
    for (std::size_t k = 0; k < static_cast<std::size_t>(s.nsec) && k < s.sect.size(); ++k)
        s.work[k] = s.sect[k];
    return s;
}

// With '>' at index 12, column is 13: everything from index 13 on is blanked and the label fills
// indices 13 to 52. Without '>', the value 151 fails both tests and the text stays. The header is
// changed in the view and then copied to work[0], which keeps the two in step.
void put_header_label(Section& s, std::string_view label) {
    if (!s.present() || s.sect.empty()) return;
    Record& header = s.sect[0];
    header.resize(RECORD_WIDTH, ' ');
    const auto gt = header.find('>');
    const std::size_t column = gt == std::string::npos ? 151 : gt + 1;  // 1-based
    if (column < 150) std::fill(header.begin() + static_cast<std::ptrdiff_t>(column), header.end(), ' ');
    if (column <= 50) header.replace(column, 40, label40(label));
    s.work[0] = header;
}

std::string read_word(Section& s, std::string_view key, std::string_view preset,
                      std::string_view label, ItemFlags* flags) {
    std::string buffer(preset);
    buffer.resize(10, ' ');
    const ItemFlags f = READ_CHAR(s, key, buffer, 10, label40(label), ItemMode::update);
    if (flags) *flags = f;
    std::string word;
    for (char c : buffer)
        if (c != ' ') word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word;
}

// The whole table is scanned and the last match wins, so an entry that extends another one has to
// come after it.
int match_word(std::string_view word, std::initializer_list<std::pair<std::string_view, int>> table,
               int none) {
    int code = none;
    for (const auto& [listed, value] : table)
        if (word.substr(0, listed.size()) == listed) code = value;
    return code;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_half_away(double x) { return static_cast<int>(x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5)); }

void readini_stop(std::initializer_list<std::string_view> lines) { engine::stop_in("READINI", lines); }

SortBlock locate_sort_block(std::vector<Record>& image) {
    Section block = locate(std::span<Record>(image), "<section=sort", "<section=", "<section=sort");
    SortBlock b;
    if (block.present())
        b.records = block.sect.first(std::min<std::size_t>(static_cast<std::size_t>(block.nsec), block.sect.size()));
    return b;
}

// The search starts behind the records already consumed, and its start is relative to that point.
// With next = 5, istart = 2 and nsec = 4, next becomes 10. When no section is left, next stays
// put.
Section next_sort_section(SortBlock& block) {
    const auto from = std::min<std::size_t>(static_cast<std::size_t>(block.next), block.records.size());
    Section s = locate(block.records.subspan(from), "<section=sort", "<section=", "ok");
    if (s.present()) block.next += s.istart - 1 + s.nsec;
    return s;
}

std::vector<Record> read_lmto_file(const std::string& path) { return read_records(path); }

std::string fmt_real(double v) { return kernels::format_F(v, 12, 5); }

}  // namespace zivazo
