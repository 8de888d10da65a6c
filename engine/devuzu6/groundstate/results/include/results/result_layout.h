#pragma once
// What the older engine's DOSFILE, FATFILE and FRSFILE share: the header
// block, the control lines (whose files are the next run's input, so a
// value too wide for its field widens the field instead of turning into
// asterisks), the structure block and the basis channels, and the check of
// the projection file before an old result file is touched.

#include "bands/task_output.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace devuzu6 {

// The basis channels (atom, l) of the result files: flag 1 when l belongs
// to the basis of the atom, and its principal quantum number (0 without).
struct ResultChannels {
    std::vector<std::vector<int>> flag, nprinc;  // [atom - 1][l]
    bool on(int atom, int l) const {
        const auto& f = flag[static_cast<std::size_t>(atom - 1)];
        return l < static_cast<int>(f.size()) && f[static_cast<std::size_t>(l)] != 0;
    }
};

// The first three lines: the FILE line of `kind` ("DOSFILE"), 52
// asterisks and the CTRL section line.
void append_result_header(std::string& out, std::string_view kind);

// " " key, the integer right-aligned in `width` columns, `blanks` blanks
// and the label padded to 40 columns.  A value wider than its field takes
// as many columns as it needs, out of the blanks while they last.
std::string control_int_line(std::string_view key, long long value, int width, int blanks, std::string_view label);
// The same for a real in exponent form, 14 columns with 7 digits.
std::string control_real_line(std::string_view key, double value, int blanks, std::string_view label);
// Three divisions, each in 2 columns and one blank, 12 blanks, the label.
std::string control_divisions_line(std::string_view key, const std::array<int, 3>& d, std::string_view label);

// The structure prefix of record 1: natom, nsort, nspin, norbs, is(:),
// lmaxb(:), na(:); the caller adds the file's items before it ends.
void put_structure_prefix(bands::FreeRecord& r, const bands::WriterStructure& s);
// The sort labels (ten columns each, five to a line), the flags record and
// the quantum-number record.
void append_structure_lists(std::string& out, const bands::WriterStructure& s, const ResultChannels& c);
// The flags record and the quantum-number record alone.
void append_channel_records(std::string& out, const bands::WriterStructure& s, const ResultChannels& c);

// The projection file the writer reads: a missing one stops the run with
// "File does not exist" before anything is written.
void require_projection_file(const std::filesystem::path& file);

}  // namespace devuzu6
