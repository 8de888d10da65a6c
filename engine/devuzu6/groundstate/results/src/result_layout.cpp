/*
 * Builds the text shared by the result files: the header, the control lines, and the structure and
 * channel records. A control line is a key, a value field, blanks and a label cut or padded to 40
 * columns. A value too wide for its field uses up the blanks after it, which keeps the label in
 * its column while blanks remain.
 */
#include "results/result_layout.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>

namespace devuzu6 {

namespace {

std::string label40(std::string_view label) {
    std::string s(label.substr(0, 40));
    s.resize(40, ' ');
    return s;
}

// Columns v needs, minus sign included: -37 starts at 2, and one further digit gives 3. Dividing
// before negating keeps the most negative value from overflowing.
int digits(long long v) {
    int n = v < 0 ? 2 : 1;
    for (long long a = v < 0 ? -(v / 10) : v / 10; a > 0; a /= 10) ++n;
    return n;
}

// The integer in at least `width` columns, and how many columns it took
// beyond them.
std::string widened(long long v, int width, int& extra) {
    const int w = std::max(width, digits(v));
    extra += w - width;
    return kernels::format_I(v, w);
}

// At least one blank stays, so value and label never touch. With 16 blanks, 1234567 in 5 columns
// has extra 2 and leaves 14.
std::string blanks_after(int blanks, int extra) { return std::string(static_cast<std::size_t>(std::max(1, blanks - extra)), ' '); }

}  // namespace

void append_result_header(std::string& out, std::string_view kind) {
    bands::append_line(out, " <FILE=" + std::string(kind) + ",INPUT=MODERN>");
    bands::append_line(out, std::string(52, '*'));
    bands::append_line(out, bands::section_line("<SECTION=CTRL>", "! CONTROL PARAMETERS:"));
}

std::string control_int_line(std::string_view key, long long value, int width, int blanks, std::string_view label) {
    int extra = 0;
    const std::string field = widened(value, width, extra);
    return " " + std::string(key) + field + blanks_after(blanks, extra) + label40(label);
}

std::string control_real_line(std::string_view key, double value, int blanks, std::string_view label) {
    return " " + std::string(key) + kernels::format_E(value, 14, 7) + std::string(static_cast<std::size_t>(blanks), ' ') +
           label40(label);
}

std::string control_divisions_line(std::string_view key, const std::array<int, 3>& d, std::string_view label) {
    int extra = 0;
    std::string line = " " + std::string(key);
    // The overflow adds up over the three values: 100, 8, 1000 give 1 + 0 + 2, leaving 9 of the 12
    // blanks.
    for (int v : d) line += widened(v, 2, extra) + " ";
    return line + blanks_after(12, extra) + label40(label);
}

void put_structure_prefix(bands::FreeRecord& r, const bands::WriterStructure& s) {
    r << s.natom << s.nsort << s.nspin << s.norbs;
    for (int v : s.is) r << v;
    for (int v : s.lmaxb) r << v;
    for (int v : s.natsort) r << v;
}

void append_structure_lists(std::string& out, const bands::WriterStructure& s, const ResultChannels& c) {
    bands::append_sort_names(out, s);
    append_channel_records(out, s, c);
}

void append_channel_records(std::string& out, const bands::WriterStructure& s, const ResultChannels& c) {
    for (const auto* lists : {&c.flag, &c.nprinc}) {
        bands::FreeRecord r(out);
        for (int a = 1; a <= s.natom; ++a)
            for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                const auto& per_atom = (*lists)[static_cast<std::size_t>(a - 1)];
                // Each atom needs its own list, but a list may be short: missing l values are
                // written as 0, keeping lmaxb + 1 items per atom.
                r << (l < static_cast<int>(per_atom.size()) ? per_atom[static_cast<std::size_t>(l)] : 0);
            }
    }
}

void require_projection_file(const std::filesystem::path& file) {
    std::error_code ec;
    // With ec a failed lookup does not throw but counts as a missing file, as does a directory.
    if (!std::filesystem::is_regular_file(file, ec)) engine::TERMINATE("File does not exist");
}

}  // namespace devuzu6
