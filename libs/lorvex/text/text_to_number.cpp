// Text to number.  Single values follow list-directed rules through the
// shared character conversions, so a table cell reads "1.5d0" or "2 " the way
// an engine input file would; arrays keep their own word-by-word reading.
// Nothing here depends on the process locale.

#include "lorvex/conversions.h"
#include "lorvex/text_split.h"

#include "fenwic/numeric.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"
#include "real_text_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

namespace lorvex {
namespace {

// "Blanks only" for a typed value: a tab or line end is no value either.
bool holds_no_value(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number of type T at the start of word, as "%lf" or "%d" would:
// leading white space skipped, an optional sign, then the longest number
// that parses.  Returns false when nothing reads there.  Infinities and NaN
// are refused: an array element is never set to a value it cannot hold in a
// table.
template <class T>
bool read_leading_number(std::string_view word, T& value) {
    std::size_t pos = 0;
    while (pos < word.size() && is_c_space(word[pos])) ++pos;
    word.remove_prefix(pos);
    bool negate = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negate = word.front() == '-';
        word.remove_prefix(1);
        // from_chars would accept a second '-'; a printf-style reader does not.
        if (!word.empty() && (word.front() == '+' || word.front() == '-')) return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        T read{};
        const auto result = std::from_chars(word.data(), word.data() + word.size(), read);
        if (result.ec != std::errc{} || !std::isfinite(read)) return false;
        value = negate ? -read : read;
    } else {
        // Read the magnitude as a wider type so that INT_MIN fits.
        long long magnitude = 0;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), magnitude);
        if (result.ec != std::errc{}) return false;
        const long long signed_value = negate ? -magnitude : magnitude;
        if (signed_value < std::numeric_limits<T>::min() || signed_value > std::numeric_limits<T>::max())
            return false;
        value = static_cast<T>(signed_value);
    }
    return true;
}

template <class T>
void read_array(std::string_view text, std::span<T> values, int first, int last, const char* routine) {
    detail::check_index_range(values.size(), first, last, routine);
    std::size_t pos = 0;
    for (int i = first; i <= last; ++i) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        read_leading_number(text.substr(pos), values[static_cast<std::size_t>(i)]);
        while (pos < text.size() && text[pos] != ' ') ++pos;
    }
}

}  // namespace

int CString_to_DblVal(const std::string& text, double& value) {
    value = 0.0;
    if (text.empty()) return 0;
    if (holds_no_value(text)) return 1;
    int flag = 0;
    kernels::CHAR_TO_REL(text, value, flag);
    if (flag == 0) {
        value = 0.0;
        return 0;
    }
    return 1;
}

int CString_to_CmpVal(const std::string& text, CCmpVal& value) {
    value = CCmpVal(0.0, 0.0);
    if (text.empty()) return 0;
    if (holds_no_value(text)) return 1;
    double re = 0.0;
    double im = 0.0;
    int flag = 0;
    kernels::CHAR_TO_CMP(text, re, im, flag);
    if (flag == 0) return 0;
    value = CCmpVal(re, im);
    return 1;
}

int CString_to_IntVal(const std::string& text, int& value) {
    value = 0;
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    // The first item must be an integer in its own right: a null item (",5"),
    // a real ("1.5", "2e3") or a number beyond int fails rather than being
    // taken for some other number.
    kernels::ListDirectedReader reader(text);
    int read = 0;
    if (reader.next_int(read) != kernels::ListStatus::ok) return 0;
    value = read;
    return 1;
}

int CString_to_CRect(const std::string& text, CRect& rect) {
    rect = CRect{};
    if (ReadStringNumericalInfo(text) != 3) return 0;
    std::array<double, 4> sides{};
    // A word that is not a number must not slip in as a zero side.
    if (ReadStringNumericalData(text, 3, sides) == 0) return 0;
    rect = CRect{fenwic::NINT(sides[0]), fenwic::NINT(sides[1]), fenwic::NINT(sides[2]), fenwic::NINT(sides[3])};
    return 1;
}

void CString_to_DblArr(std::string text, std::span<double> values, int first, int last) {
    read_array(text, values, first, last, "CString_to_DblArr");
}

void CString_to_IntArr(std::string text, std::span<int> values, int first, int last) {
    read_array(text, values, first, last, "CString_to_IntArr");
}

}  // namespace lorvex
