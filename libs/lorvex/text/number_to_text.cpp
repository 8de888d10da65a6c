// Number to text.  Everything goes through std::to_chars, which writes the
// classic "C" forms whatever the process locale is (a German locale must not
// turn 0.5 into "0,5" in a project file).

#include "lorvex/conversions.h"

#include "real_text_form.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace lorvex {

void IntVal_to_CString(std::string& text, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, result.ptr);
}

void DblVal_to_CString(std::string& text, double value) {
    text = detail::real_text(value, detail::ZeroTrim::trim);
}

void RemoveZeroesFromCString(std::string& text) {
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
}

void CmpVal_to_CString(std::string& text, const CCmpVal& value) {
    std::string real_part;
    std::string imag_part;
    DblVal_to_CString(real_part, value.re2);
    DblVal_to_CString(imag_part, value.im2);
    text = "(" + real_part + "," + imag_part + ")";
}

void CRect_to_CString(std::string& text, const CRect& rect) {
    std::string part;
    text.clear();
    for (const int side : {rect.left, rect.top, rect.right, rect.bottom}) {
        IntVal_to_CString(part, side);
        if (!text.empty()) text += ' ';
        text += part;
    }
}

void DblArr_to_CString(std::string& text, std::span<const double> values, int first, int last) {
    detail::check_index_range(values.size(), first, last, "DblArr_to_CString");
    text.clear();
    for (int i = first; i <= last; ++i) {
        if (i > first) text += ' ';
        text += detail::real_text(values[static_cast<std::size_t>(i)], detail::ZeroTrim::keep);
    }
}

void IntArr_to_CString(std::string& text, std::span<const int> values, int first, int last) {
    detail::check_index_range(values.size(), first, last, "IntArr_to_CString");
    text.clear();
    std::string part;
    for (int i = first; i <= last; ++i) {
        if (i > first) text += ' ';
        IntVal_to_CString(part, values[static_cast<std::size_t>(i)]);
        text += part;
    }
}

}  // namespace lorvex
