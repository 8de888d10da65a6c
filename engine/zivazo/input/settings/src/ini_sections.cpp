/*
 * Gives the section readers their common tools for working on a record image in memory and for
 * ending the run with a message. A word item is read with read_word and its result turned into a
 * code by match_word. Sort sections are walked by calling locate_sort_block once and then
 * next_sort_section repeatedly; the position kept in the SortBlock is the only state between those
 * calls.
 */
#include "ini_sections.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>

namespace zivazo {

std::string read_word(Section& s, std::string_view key, std::string_view preset,
                      std::string_view label, ItemFlags* flags) {
    std::string buffer(preset);
    buffer.resize(10, ' ');
    const ItemFlags f = READ_CHAR(s, key, buffer, 10, label40(label), ItemMode::update);
    if (flags) *flags = f;
    return lower_without_blanks(buffer);
}

int match_word(std::string_view word, std::initializer_list<std::pair<std::string_view, int>> table,
               int none) {
    int code = none;
    for (const auto& [listed, value] : table)
        if (word.substr(0, listed.size()) == listed) code = value;
    return code;
}

int round_half_away(double x) { return static_cast<int>(x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5)); }

void readini_stop(std::initializer_list<std::string_view> lines) { engine::stop_in("READINI", lines); }

SortBlock locate_sort_block(std::vector<Record>& image) {
    Section block = open_section(image, "<section=sort", "<section=", "<section=sort");
    SortBlock b;
    if (block.present())
        b.records = block.sect.first(std::min<std::size_t>(static_cast<std::size_t>(block.nsec), block.sect.size()));
    return b;
}

Section next_sort_section(SortBlock& block) {
    const auto from = std::min<std::size_t>(static_cast<std::size_t>(block.next), block.records.size());
    Section s = open_section(block.records.subspan(from), "<section=sort", "<section=", "ok");
    // istart counts from 1 within the remaining records: from next = 0, a header in the first
    // record and 12 records move next to 12, the first record behind the section.
    if (s.present()) block.next += s.istart - 1 + s.nsec;
    return s;
}

std::vector<Record> read_lmto_file(const std::string& path) { return read_records(path); }

std::string fmt_real(double v) { return kernels::format_F(v, 12, 5); }

}  // namespace zivazo
