// The ordering alphabet of name lists: a few punctuation marks, the digits,
// then the letters with capital and small interleaved, so that names sort by
// letter first and a capital comes just before its small letter.

#include "lorvex/conversions.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lorvex {
namespace {

constexpr std::string_view kAlphabet =
    " _.!@#$%/\\0123456789"
    "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
static_assert(kAlphabet.size() == 72);

int code_of(char c) {
    const std::size_t pos = kAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

void GetEnglishAlphabet(std::span<char> letters, int& count) {
    const std::size_t n = std::min(letters.size(), kAlphabet.size());
    std::copy_n(kAlphabet.begin(), n, letters.begin());
    count = static_cast<int>(n);
}

int AlphabeticStringNumbering(std::string_view text, std::span<int> codes) {
    if (codes.empty()) return 1;
    int all_in_alphabet = 1;
    for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
        codes[i] = i < text.size() ? code_of(text[i]) : -1;
        if (codes[i] < 0) all_in_alphabet = 0;
    }
    codes.back() = -1;
    return all_in_alphabet;
}

int OrderStrings(std::string_view a, std::string_view b) {
    std::vector<int> codes_a(a.size() + 1);
    std::vector<int> codes_b(b.size() + 1);
    if (AlphabeticStringNumbering(a, codes_a) == 0 || AlphabeticStringNumbering(b, codes_b) == 0) return -1;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (codes_a[i] != codes_b[i]) return codes_a[i] < codes_b[i] ? 1 : 0;
    if (a.size() == b.size()) return -1;
    return a.size() < b.size() ? 1 : 0;
}

}  // namespace lorvex
