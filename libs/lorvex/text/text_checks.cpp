/*
 * Tests and edits texts character by character, with 1 and 0 as the answers of the two numerical
 * checks. The editing functions work in place on the caller's string.
 */
#include "lorvex/conversions.h"

#include "kernels/charconv.h"

#include <algorithm>
#include <cstddef>

namespace lorvex {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CheckStringNumerical(std::string& text) {
    const std::size_t removed = std::erase_if(text, [](char c) { return !is_digit(c); });
    return removed == 0 ? 1 : 0;
}

// An empty text gives 1, because all_of holds for an empty range.
int VerifyStringNumerical(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_digit(c) || c == '.' || c == '+' || c == '-'; })
               ? 1
               : 0;
}

void ConvertToLowCase(std::string& text) { kernels::LOWER_CASE(text, static_cast<int>(text.size())); }

int CheckSubStringInString(std::string_view word, std::string& text) {
    if (word.empty() || word.size() > text.size()) return 0;
    int count = 0;
    for (std::size_t p = 0; p + word.size() <= text.size(); ++p) {
        if (std::string_view(text).substr(p, word.size()) != word) continue;
        ++count;
        // Blanks of equal length keep the text's size and later positions unchanged. In "aaa",
        // blanking "aa" at 0 leaves "  a", so position 1 no longer matches.
        text.replace(p, word.size(), word.size(), ' ');
    }
    return count;
}

}  // namespace lorvex
