#pragma once
// The lines of an engine keyword file as the set-up readers see them:
// comments removed, empty lines dropped, sections found by their lower-case
// header and keys taken one occurrence at a time.
//
// A key matches only as a whole word followed by "=" (so "fixsig" is not
// found in the value of "Solver = FixSig", nor "epsr" in "epsrho"), case
// does not matter, and a taken key is blanked up to the ";" that ends its
// value, so reading the same key again gives its next occurrence.

#include "setup/file_result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalbora::setup {

struct Section {
    int header = -1;  // index of the header line, -1 when the section is missing
    int end = 0;      // one past its last line
    bool found() const { return header >= 0; }
};

class KeyLines {
public:
    KeyLines() = default;
    explicit KeyLines(std::vector<std::string> raw_lines);
    // Throws platform::FileError when the file cannot be read.
    static KeyLines read(const std::filesystem::path& file);

    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string>& lines() { return lines_; }
    bool empty() const { return lines_.empty(); }
    // True when the first kept line, lower-cased, holds `kind`.
    bool has_kind(std::string_view kind) const;

    // The first section at or after line `from` whose header line contains
    // `header` (lower case, e.g. "<section=sort"); it ends before the next
    // line holding "<section=".
    Section section(std::string_view header, int from = 0) const;
    // A subsection inside [within.header, within.end): ends before the next
    // "<section=" or "<subsection=" line.
    Section subsection(std::string_view header, const Section& within) const;

    // The value of the next occurrence of key in the section's lines (header
    // excluded), trimmed; nullopt when there is none.
    std::optional<std::string> take(const Section& s, std::string_view key);
    // Like take, but a value with fewer than `words` blank- or comma-separated
    // words continues on the following lines of the section until it has them
    // or a line holds a key or header.
    std::optional<std::string> take_list(const Section& s, std::string_view key, int words);

private:
    std::vector<std::string> lines_;
};

// Reads the keyword file `file` whose first line names `kind` (lower case,
// e.g. "hopfile") into `keys`.  Returns the failure the window shows when the
// file is missing or cannot be read, or `not_recognised` when its first line
// names another kind; nullopt when `keys` holds the file.
std::optional<FileResult> read_kind_file(const std::filesystem::path& file, std::string_view kind,
                                         std::vector<std::string> not_recognised, KeyLines& keys);

}  // namespace nalbora::setup
