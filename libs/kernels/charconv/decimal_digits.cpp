#include "decimal_digits.h"

#include <charconv>
#include <cstdlib>

namespace kernels::detail {

DecimalDigits exact_digits(double magnitude) {
    DecimalDigits result;
    if (!(magnitude > 0.0)) return result;

    // 766 digits after the point in scientific form give every significant
    // digit of any double exactly; the tail is zeros.
    char buffer[800];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                   std::chars_format::scientific, 766);
    (void)ec;  // the buffer is large enough for every double
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e_pos = text.find('e');
    const std::string_view mantissa = text.substr(0, e_pos);
    int exp10 = 0;
    std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0),
                    text.data() + text.size(), exp10);

    result.digits.reserve(mantissa.size());
    for (char c : mantissa)
        if (c != '.') result.digits.push_back(c);
    while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
    result.exponent = exp10 + 1;  // d.ddd x 10**e  ==  0.dddd x 10**(e+1)
    return result;
}

DecimalDigits round_significant(DecimalDigits value, int count) {
    if (value.is_zero()) return value;
    if (count < 0) return {};
    if (static_cast<int>(value.digits.size()) <= count) return value;

    const bool up = value.digits[static_cast<std::size_t>(count)] >= '5';
    value.digits.resize(static_cast<std::size_t>(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && value.digits[static_cast<std::size_t>(i)] == '9') {
            value.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++value.digits[static_cast<std::size_t>(i)];
        } else {
            // all nines (or count 0): the carry opens a new leading digit
            value.digits.insert(value.digits.begin(), '1');
            ++value.exponent;
        }
    }
    while (!value.digits.empty() && value.digits.back() == '0') value.digits.pop_back();
    if (value.digits.empty()) return {};
    return value;
}

DecimalDigits round_decimals(const DecimalDigits& value, int decimals) {
    if (value.is_zero()) return value;
    return round_significant(value, value.exponent + decimals);
}

}  // namespace kernels::detail
