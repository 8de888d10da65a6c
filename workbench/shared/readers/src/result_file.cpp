/*
 * Loads a result file whole and reads it through one cursor, which the seek functions, the key
 * search and the read statements all move. Words and markers are looked for in a cleaned copy of a
 * line's first 64 characters, while numbers are read from the full line. A reader places the
 * cursor first and then makes Statement objects one after another. A Statement moves the cursor
 * only when it is destroyed, so it must end before anything else reads on. Failures are thrown as
 * ReadFault.
 */
#include "wbshared/result_file.h"

#include <fstream>
#include <utility>

#include "kernels/charconv.h"

namespace wbshared {

std::string scan_buffer(std::string_view line) {
    std::string buffer(line.substr(0, SCAN_WIDTH));
    // Padding gives every buffer the full width: a line of 10 characters gets 54 blanks.
    buffer.resize(SCAN_WIDTH, ' ');
    return buffer;
}

std::string normalised(std::string_view line) {
    std::string buffer = scan_buffer(line);
    kernels::CUT_COMMENT(buffer, SCAN_WIDTH);
    kernels::LOWER_CASE(buffer, SCAN_WIDTH);
    kernels::SQUEEZE_BLANKS(buffer, SCAN_WIDTH);
    return buffer;
}

std::string folded(std::string_view line) {
    std::string buffer = scan_buffer(line);
    kernels::LOWER_CASE(buffer, SCAN_WIDTH);
    kernels::SQUEEZE_BLANKS(buffer, SCAN_WIDTH);
    return buffer;
}

bool cut_word(std::string& buffer, std::string_view word) {
    const std::size_t at = buffer.find(word);
    if (at == std::string::npos) return false;
    // Blanks of the same number keep the columns of what follows: "densityversion=2" without
    // "density" still has "version=2" at index 7.
    buffer.replace(at, word.size(), word.size(), ' ');
    return true;
}

ResultFile::ResultFile(std::string path) : path_(std::move(path)) {
    // Binary mode leaves the line ends as they stand in the file; the CR is dropped by hand below.
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw ReadFault("Cannot open the result file \"" + path_ + "\".");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& c : line)
            if (c == '\t') c = ' ';
        // The moved-from string can be used again because getline erases it before filling it.
        lines_.push_back(std::move(line));
    }
    // The normal end of the file sets eof and fail but not bad, so only a real read error is
    // refused here.
    if (in.bad()) throw ReadFault("Cannot read the result file \"" + path_ + "\".");
}

bool ResultFile::next_line(std::string& line) {
    if (cursor_ >= lines_.size()) return false;
    line = lines_[cursor_++];
    return true;
}

void ResultFile::step_back() {
    if (cursor_ > 0) --cursor_;
}

void ResultFile::fail(std::size_t line, const std::string& why) const {
    std::string where = "\"" + path_ + "\"";
    if (line > 0) where += ", line " + std::to_string(line);
    throw ReadFault(where + ": " + why);
}

int open_versioned(ResultFile& file, const std::vector<std::string_view>& kinds, bool kind_required) {
    file.rewind();
    std::string first;
    if (!file.next_line(first)) file.fail(1, "the file is empty.");
    std::string buffer = normalised(first);
    int kind = -1;
    // The loop goes on after a hit so that every kind word is blanked. The result is the first hit
    // in the order of `kinds`, not of the line.
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (cut_word(buffer, kinds[k]) && kind < 0) kind = static_cast<int>(k);
    if (kind < 0) {
        // `kinds` must not be empty when a kind is required, as its first word is quoted here.
        if (kind_required) file.fail(1, "the header line does not name the file kind \"" + std::string(kinds.front()) + "\".");
        file.step_back();
    }
    // "version=2" counts only when it begins at one of columns 1 to 55.
    const std::size_t version = buffer.find("version=2");
    // Without the version mark the data begin right at the cursor: after a header that names a
    // kind, otherwise at the first line itself.
    if (version == std::string::npos || version > 54) return kind;
    std::string line;
    for (int n = 0; n < SCAN_LINES; ++n) {
        if (!file.next_line(line)) break;
        // Here the marker must begin the squeezed line; seek_section accepts it further along too.
        if (folded(line).starts_with("<section=data")) return kind;
    }
    file.fail(0, "no \"<section=data\" line within 100 lines after the header.");
}

// Searches from the cursor without rewinding, so a section that lies before it is not found.
void seek_section(ResultFile& file, std::string_view marker) {
    std::string line;
    for (int n = 0; n < SCAN_LINES; ++n) {
        if (!file.next_line(line)) break;
        if (normalised(line).find(marker) != std::string::npos) return;
    }
    file.fail(0, "no \"" + std::string(marker) + "\" line among the first 100 lines.");
}

void seek_section_anywhere(ResultFile& file, std::string_view marker) {
    std::string line;
    while (file.next_line(line))
        if (normalised(line).find(marker) != std::string::npos) return;
    file.fail(0, "no \"" + std::string(marker) + "\" line.");
}

bool enter_control_block(ResultFile& file) {
    file.rewind();
    std::string line;
    // The count is tested first, so no line beyond the hundredth is consumed.
    for (int n = 0; n < SCAN_LINES && file.next_line(line); ++n)
        if (normalised(line).find("<section=ctrl") != std::string::npos) return true;
    return false;
}

bool find_control_key(ResultFile& file, std::string_view key, std::string& value, ControlLine* where) {
    std::string line;
    const bool block = enter_control_block(file);
    bool found = false;
    if (block) {
        for (int n = 0; n < SCAN_LINES && file.next_line(line); ++n) {
            const std::string buffer = normalised(line);
            const std::size_t at = buffer.find(key);
            if (at != std::string::npos && at < 50) {
                // The value runs to the next blank: with the key "nk=", "nk=12 " has its blank at
                // index 5 and gives 5 - 0 - 3 = 2 characters, "12".
                const std::size_t end = buffer.find(' ', at);
                value = buffer.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
                // The cursor is already past the key's line, hence the 1 taken off.
                if (where != nullptr) *where = {line, file.next_line_number() - 1};
                found = true;
                break;
            }
            if (buffer.find("<section=") != std::string::npos) break;
        }
    }
    // Rewinding in either case lets keys be asked for in any order; `value` is left alone when
    // nothing was found.
    file.rewind();
    return found;
}

Statement::Statement(ResultFile& file)
    : file_(file), line_index_(file.cursor_), reader_(std::string_view()) {}

Statement::~Statement() {
    if (any_line_) file_.cursor_ = line_index_ + 1;
}

void Statement::load_next_line(std::string_view what) {
    // The first call takes the line at the cursor; later calls move on by one.
    if (any_line_) ++line_index_;
    if (line_index_ >= file_.lines_.size())
        file_.fail(0, "the data end before " + std::string(what) + ".");
    text_ = file_.lines_[line_index_];
    reader_ = kernels::ListDirectedReader(text_);
    any_line_ = true;
}

template <typename T, typename Next>
T Statement::item(std::string_view what, Next next) {
    if (!any_line_) load_next_line(what);
    T value{};
    // The end of a line is no fault but sends the search to the next one, where the same item is
    // tried again. The loop ends with a value, or with a throw at a wrong text or at the end of
    // the file.
    for (;;) {
        const kernels::ListStatus status = next(reader_, value);
        if (status == kernels::ListStatus::ok) return value;
        if (status != kernels::ListStatus::end)
            file_.fail(line_index_ + 1, "a number was expected for " + std::string(what) + ".");
        load_next_line(what);
    }
}

int Statement::integer(std::string_view what) {
    return item<int>(what, [](kernels::ListDirectedReader& r, int& v) { return r.next_int(v); });
}

double Statement::real(std::string_view what) {
    return item<double>(what, [](kernels::ListDirectedReader& r, double& v) { return r.next_double(v); });
}

std::complex<double> Statement::complex(std::string_view what) {
    return item<std::complex<double>>(
        what, [](kernels::ListDirectedReader& r, std::complex<double>& v) { return r.next_complex(v); });
}

void Statement::reals(std::size_t n, std::vector<double>& values, std::string_view what) {
    values.reserve(values.size() + n);
    for (std::size_t k = 0; k < n; ++k) values.push_back(real(what));
}

void Statement::integers(std::size_t n, std::vector<int>& values, std::string_view what) {
    values.reserve(values.size() + n);
    for (std::size_t k = 0; k < n; ++k) values.push_back(integer(what));
}

std::vector<std::string> read_fixed_fields(ResultFile& file, std::size_t count, std::size_t width,
                                           std::size_t per_line, std::string_view what) {
    std::vector<std::string> fields;
    std::string line;
    // A count of 0 takes no line at all.
    while (fields.size() < count) {
        if (!file.next_line(line)) file.fail(0, "the data end before " + std::string(what) + ".");
        // Cuts or pads the line to full width, so a short line gives blank fields instead of an
        // error. With 5 fields at 4 per line, the second line gives one and its rest is ignored.
        line.resize(width * per_line, ' ');
        for (std::size_t k = 0; k < per_line && fields.size() < count; ++k)
            fields.push_back(line.substr(k * width, width));
    }
    return fields;
}

int checked_count(const ResultFile& file, std::size_t line, int value, int low, int high, std::string_view what) {
    // Both bounds are allowed values.
    if (value < low || value > high)
        file.fail(line, std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
                            std::to_string(high) + ".");
    return value;
}

}  // namespace wbshared
