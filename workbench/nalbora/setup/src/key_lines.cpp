/*
 * Reads a keyed text file into cleaned lines, finds its sections and hands out values by key. A
 * caller loads the file through read_kind_file, asks for a section or subsection as a range of
 * line indexes, and then takes values from that range. Taking consumes: the text is overwritten
 * with blanks in the shared line store, so what remains is what nobody has asked for yet. Lines
 * are lowered before comparison but the search strings are not, so keys, headers and kinds must be
 * passed in lower case.
 */
#include "setup/key_lines.h"

#include "setup/text_tools.h"

#include "lorvex/text_split.h"
#include "platform/file_error.h"
#include "platform/text_lines.h"

#include <cctype>

namespace nalbora::setup {
namespace {

// The cast matters because std::isalnum is undefined for negative char values, which bytes above
// 127 can be.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Position of key in line as a whole word followed by "=", or npos.
std::size_t find_key(const std::string& line, std::string_view key, std::size_t& equals) {
    const std::string low = lower(line);
    std::size_t at = 0;
    while ((at = low.find(key, at)) != std::string::npos) {
        const bool starts = at == 0 || !word_char(low[at - 1]);
        std::size_t p = at + key.size();
        // A key ending in a sign such as ")" needs no word boundary after it. The key must not be
        // empty, since back() is called on it.
        const bool ends = p >= low.size() || !word_char(low[p]) || !word_char(key.back());
        while (p < low.size() && (low[p] == ' ' || low[p] == '\t')) ++p;
        if (starts && ends && p < low.size() && low[p] == '=') {
            equals = p;
            return at;
        }
        // A rejected match moves on by one character, so "spin" in "nspin = 2; spin = 1" is
        // refused inside "nspin" and found after the semicolon.
        ++at;
    }
    return std::string::npos;
}

bool holds_key_or_header(const std::string& line) {
    return line.find('=') != std::string::npos || line.find('<') != std::string::npos;
}

}  // namespace

KeyLines::KeyLines(std::vector<std::string> raw_lines) {
    for (auto& line : raw_lines) {
        std::string text = platform::tabs_to_blanks(line);
        lorvex::RemoveComments(text);
        // Blank lines are dropped, so Section indexes count kept lines and not lines of the file.
        if (!trim(text).empty()) lines_.push_back(std::move(text));
    }
}

KeyLines KeyLines::read(const std::filesystem::path& file) { return KeyLines(platform::read_text_lines(file)); }

bool KeyLines::has_kind(std::string_view kind) const {
    return !lines_.empty() && lower(lines_.front()).find(kind) != std::string::npos;
}

// The range runs from the header up to, but not including, the next section line or the end of the
// file. A negative from counts as 0.
Section KeyLines::section(std::string_view header, int from) const {
    Section s;
    const int n = static_cast<int>(lines_.size());
    for (int i = std::max(from, 0); i < n; ++i) {
        if (lower(lines_[static_cast<std::size_t>(i)]).find(header) != std::string::npos) {
            s.header = i;
            break;
        }
    }
    if (!s.found()) return s;
    s.end = n;
    for (int i = s.header + 1; i < n; ++i) {
        if (lower(lines_[static_cast<std::size_t>(i)]).find("<section=") != std::string::npos) {
            s.end = i;
            break;
        }
    }
    return s;
}

// Searches inside within alone, and ends at the next section or subsection line, or at the end of
// within.
Section KeyLines::subsection(std::string_view header, const Section& within) const {
    Section s;
    if (!within.found()) return s;
    for (int i = within.header; i < within.end; ++i) {
        if (lower(lines_[static_cast<std::size_t>(i)]).find(header) != std::string::npos) {
            s.header = i;
            break;
        }
    }
    if (!s.found()) return s;
    s.end = within.end;
    for (int i = s.header + 1; i < within.end; ++i) {
        const std::string low = lower(lines_[static_cast<std::size_t>(i)]);
        if (low.find("<section=") != std::string::npos || low.find("<subsection=") != std::string::npos) {
            s.end = i;
            break;
        }
    }
    return s;
}

// Taking "lsem" from " lSem = 0; eSem = -1.5" returns "0" and blanks the line through the
// semicolon, leaving eSem for a later call. A repeated key therefore yields its next occurrence
// each time. The line keeps its length.
std::optional<std::string> KeyLines::take(const Section& s, std::string_view key) {
    if (!s.found()) return std::nullopt;
    for (int i = s.header + 1; i < s.end; ++i) {
        std::string& line = lines_[static_cast<std::size_t>(i)];
        std::size_t equals = 0;
        const std::size_t at = find_key(line, key, equals);
        if (at == std::string::npos) continue;
        const std::size_t semicolon = std::min(line.find(';', equals), line.size());
        std::string value = line.substr(equals + 1, semicolon - equals - 1);
        line.replace(at, std::min(semicolon + 1, line.size()) - at,
                     std::string(std::min(semicolon + 1, line.size()) - at, ' '));
        return trim(value);
    }
    return std::nullopt;
}

std::optional<std::string> KeyLines::take_list(const Section& s, std::string_view key, int words) {
    if (!s.found()) return std::nullopt;
    for (int i = s.header + 1; i < s.end; ++i) {
        std::size_t equals = 0;
        if (find_key(lines_[static_cast<std::size_t>(i)], key, equals) == std::string::npos) continue;
        // take starts one line after the header, so this range confines it to line i.
        auto value = take(Section{i - 1, i + 1}, key);
        // A list may run over several lines. With words = 6, a value "3 3 3" draws in the
        // following line "3 4 5". Whole lines are added, so the result can hold more words than
        // asked, or fewer if a key, a header or the section's end comes first.
        for (int next = i + 1; value && static_cast<int>(split_words(*value).size()) < words && next < s.end;
             ++next) {
            std::string& line = lines_[static_cast<std::size_t>(next)];
            if (holds_key_or_header(line)) break;
            const std::size_t semicolon = std::min(line.find(';'), line.size());
            *value += " " + trim(line.substr(0, semicolon));
            line.replace(0, std::min(semicolon + 1, line.size()),
                         std::string(std::min(semicolon + 1, line.size()), ' '));
        }
        return value;
    }
    return std::nullopt;
}

// An empty return means success, with keys filled; otherwise the result carries the failure. keys
// is already replaced when the kind does not match.
std::optional<FileResult> read_kind_file(const std::filesystem::path& file, std::string_view kind,
                                         std::vector<std::string> not_recognised, KeyLines& keys) {
    if (!file_exists(file)) return FileResult::failure({not_found_message(file)});
    try {
        keys = KeyLines::read(file);
    } catch (const platform::FileError& e) {
        return FileResult::failure({e.what()});
    }
    if (!keys.has_kind(kind)) return FileResult::failure(std::move(not_recognised));
    return std::nullopt;
}

}  // namespace nalbora::setup
