// The reading frame shared by the workbenches' result-file readers.
//
// A reader opens one engine result file, finds where its data begin (after a
// versioned header, or after a "<section=data" marker) and reads the data in
// read statements: a statement takes as many lines as its items need and the
// next statement begins on a fresh line.  Anything wrong in the file - a
// missing marker, a data part that ends early, text where a number stands, a
// count that does not fit - throws ReadFault with a message that names the
// file and the line; the readers turn it into their error flag.
#pragma once

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/list_directed.h"

namespace wbshared {

class ReadFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines examined for a header word, a marker or a key are seen through a
// buffer of this width; what stands beyond it is not seen.
inline constexpr int SCAN_WIDTH = 64;
// How many lines a reader searches for its marker or its control keys.
inline constexpr int SCAN_LINES = 100;

// The scan buffer of a line: its first 64 characters, padded with blanks.
std::string scan_buffer(std::string_view line);
// The scan buffer after comment removal, folding to lower case and removal of
// every blank.
std::string normalised(std::string_view line);
// The scan buffer folded to lower case and squeezed, without comment removal.
std::string folded(std::string_view line);
// Looks for `word` anywhere in `buffer`; a found word is blanked there.
bool cut_word(std::string& buffer, std::string_view word);

// One opened result file: its lines (line ends and a trailing CR dropped,
// tabs turned into blanks) and a cursor on the next line to read.
class ResultFile {
public:
    explicit ResultFile(std::string path);

    const std::string& path() const { return path_; }
    // 1-based number of the next line to read.
    std::size_t next_line_number() const { return cursor_ + 1; }
    bool at_end() const { return cursor_ >= lines_.size(); }
    // The next line; false at the end of the file.
    bool next_line(std::string& line);
    void step_back();
    void rewind() { cursor_ = 0; }

    // Throws ReadFault naming this file, `line` (1-based; 0: no line) and why.
    [[noreturn]] void fail(std::size_t line, const std::string& why) const;
    [[noreturn]] void fail(const std::string& why) const { fail(next_line_number(), why); }

private:
    friend class Statement;
    std::string path_;
    std::vector<std::string> lines_;
    std::size_t cursor_ = 0;
};

// Places the file at the data of a versioned file (density, potential and
// atomic-data files).  `kinds` are the header words looked for in the first
// line; returns the index of the first kind found, or -1 when the first line
// names none (it is then read again as data).  With `kind_required` a first
// line without any of the kinds is refused.
int open_versioned(ResultFile& file, const std::vector<std::string_view>& kinds, bool kind_required = false);

// Seeks `marker` ("<section=data" or "<section=ctrl") among the first 100
// lines from the current line; the data follow the marker line.
void seek_section(ResultFile& file, std::string_view marker);
// The same over the whole file: the optics file's data header stands after
// two lines per high-symmetry direction, however many there are.
void seek_section_anywhere(ResultFile& file, std::string_view marker);

// From the file's start, moves past the "<section=ctrl" line if it stands
// among the first 100 lines: true then, with the block's lines next.
bool enter_control_block(ResultFile& file);

// Scans the control block for `key` (with its "="): true and the value (the
// normalised characters after the key) when found at one of columns 1 to 50
// of one of the block's first 100 lines before the next "<section=" line.
// Leaves the file rewound.  A file without a control block gives false.
// `where`, when given, receives the key's line as written and its number, for
// values whose blanks matter (several numbers after one key).
struct ControlLine {
    std::string text;
    std::size_t number = 0;
};
bool find_control_key(ResultFile& file, std::string_view key, std::string& value, ControlLine* where = nullptr);

// One read statement: free-format items from the current line on, taking
// further lines as the items need; when it ends, the file goes on at the
// line after the last line it used.
class Statement {
public:
    explicit Statement(ResultFile& file);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int integer(std::string_view what);
    double real(std::string_view what);
    std::complex<double> complex(std::string_view what);
    // Reads n reals into values (appends).
    void reals(std::size_t n, std::vector<double>& values, std::string_view what);
    void integers(std::size_t n, std::vector<int>& values, std::string_view what);
    // 1-based number of the line being read.
    std::size_t line() const { return line_index_ + 1; }

private:
    template <typename T, typename Next>
    T item(std::string_view what, Next next);
    void load_next_line(std::string_view what);

    ResultFile& file_;
    std::size_t line_index_;  // index of the line being read
    std::string text_;
    kernels::ListDirectedReader reader_;
    bool any_line_ = false;
};

// Texts of `width` characters read by fixed columns, `per_line` to a line,
// starting on the current line (the labels of the sorts).
std::vector<std::string> read_fixed_fields(ResultFile& file, std::size_t count, std::size_t width,
                                           std::size_t per_line, std::string_view what);

// Checks that a count read from the file lies in [low, high].
int checked_count(const ResultFile& file, std::size_t line, int value, int low, int high, std::string_view what);

}  // namespace wbshared
