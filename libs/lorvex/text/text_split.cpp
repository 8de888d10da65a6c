/*
 * Cuts texts into fields and words, and strips comments and blanks from input lines. Counting,
 * storing and number reading share one scanner and differ in the separator test and in what they
 * do with each field, so an index from a counting function fits the matching reading function. A
 * caller first asks for the last index n, provides n + 1 elements, then reads fields 0 to n.
 */
#include "lorvex/text_split.h"

#include "lorvex/conversions.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace lorvex {
namespace {

// Calls visit(field) for each field in order until visit returns false.
// Before a field, separators, CR, LF and zero characters are skipped; inside a
// field only a separator ends it, so a trailing CR LF stays with the field.
template <class IsSeparator, class Visit>
void for_each_field(std::string_view text, IsSeparator is_separator, Visit visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (is_separator(c) || c == '\r' || c == '\n' || c == '\0') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end])) ++end;
        // The field is a view into text, so a visitor that keeps it must copy it.
        if (!visit(text.substr(pos, end - pos))) return;
        // pos now stands on the separator or at the end; the next turn skips the separator, which
        // is how runs of them count as one.
        pos = end;
    }
}

bool is_word_separator(char c) { return c == ' ' || c == ','; }

// Returns the index of the last field, not the number: "a|b" gives 1 and a text without fields
// gives -1.
int count_fields_minus_one(std::string_view text, auto is_separator) {
    int count = 0;
    for_each_field(text, is_separator, [&count](std::string_view) {
        ++count;
        return true;
    });
    return count - 1;
}

// Stores fields 0..n into out, never past its end.
void store_fields(std::string_view text, int n, std::span<std::string> out, auto is_separator) {
    // Must come before the conversion to size_t: -2 would wrap to a huge number and the limit
    // would become the whole array.
    if (n < 0) return;
    const std::size_t limit = std::min(out.size(), static_cast<std::size_t>(n) + 1);
    std::size_t index = 0;
    for_each_field(text, is_separator, [&](std::string_view field) {
        // Needed when out is empty: the scanner calls the visitor before the limit is looked at
        // anywhere else.
        if (index >= limit) return false;
        out[index++] = std::string(field);
        // Stops the scan as soon as the last wanted field is stored.
        return index < limit;
    });
}

}  // namespace

int ReadStringInfo(const std::string& text, char separator) {
    return count_fields_minus_one(text, [separator](char c) { return c == separator; });
}

void ReadStringData(const std::string& text, int n, std::span<std::string> fields, char separator) {
    store_fields(text, n, fields, [separator](char c) { return c == separator; });
}

void ReadStringCharacterData(const std::string& text, int n, std::span<std::string> words) {
    store_fields(text, n, words, is_word_separator);
}

int ReadStringNumericalInfo(const std::string& text) {
    return count_fields_minus_one(text, is_word_separator);
}

int ReadStringNumericalData(const std::string& text, int n, std::span<double> values) {
    if (n < 0) return 1;
    const std::size_t limit = std::min(values.size(), static_cast<std::size_t>(n) + 1);
    std::size_t index = 0;
    // Lowered only by a word that fails to read. Missing words do not count as failures: "1" with
    // n = 2 gives 1 and leaves values[1] and values[2] as they were.
    int all_read = 1;
    for_each_field(text, is_word_separator, [&](std::string_view word) {
        if (index >= limit) return false;
        double value = 0.0;
        // CString_to_DblVal sets value to 0.0 on failure, so the bad word still fills its place
        // and later words keep their index.
        if (CString_to_DblVal(std::string(word), value) == 0) all_read = 0;
        values[index++] = value;
        return index < limit;
    });
    return all_read;
}

void RemoveComments(std::string& text) {
    if (text.empty()) return;
    if (text.front() == '*' || text.front() == '!') {
        text.clear();
        return;
    }
    const std::size_t bang = text.find('!');
    if (bang != std::string::npos) text.erase(bang);
}

void RemoveBlanksAndContinuations(std::string& text) {
    // Removing line ends together with blanks joins a value split over lines: "a b\r\nc" becomes
    // "abc".
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}

}  // namespace lorvex
