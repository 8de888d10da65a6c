#include "decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kernels::detail {

DecimalDigits exact_digits(double magnitude) {
    DecimalDigits result;
    if (!(magnitude > 0.0)) return result;

    // The exact expansion of f * 2**e (53-bit integer f) ends at the 10**min(e, 0)
    // place, so asking for that many digits after the leading one gives every
    // significant digit exactly and the tail is zeros.  766 covers any double;
    // the bound keeps the usual magnitudes from generating hundreds of zeros.
    int binary_exponent = 0;
    const bool finite = std::isfinite(magnitude);
    if (finite) std::frexp(magnitude, &binary_exponent);
    const int lowest_bit = binary_exponent - 53;
    const int leading_place = finite ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;  // one spare
    const int wanted = leading_place - std::min(lowest_bit, 0) + 1;                    // one spare
    const int precision = finite ? std::clamp(wanted, 17, 766) : 766;
    char buffer[800];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                   std::chars_format::scientific, precision);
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

DecimalDigits leading_digits(double magnitude, int needed) {
    // A correctly rounded conversion to needed + 3 digits differs from the
    // exact expansion's first needed + 3 digits by at most one unit in the
    // last place.  Unless its last three digits are zeros, no carry of that
    // rounding reached the first `needed` digits or the exponent, and they
    // are exact.  Otherwise, or when many digits are asked, the full
    // expansion decides.
    constexpr int most = 30;
    if (!(magnitude > 0.0) || !std::isfinite(magnitude) || needed > most) return exact_digits(magnitude);
    needed = std::max(needed, 1);
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, needed + 2);
    (void)ec;  // needed + 3 digits and an exponent fit
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e_pos = text.find('e');
    // d.ddd...: the leading digit, the point, needed + 2 digits.
    const std::string_view mantissa = text.substr(0, e_pos);
    if (mantissa.size() != static_cast<std::size_t>(needed) + 4 || mantissa.substr(mantissa.size() - 3) == "000")
        return exact_digits(magnitude);
    int exp10 = 0;
    std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
    DecimalDigits result;
    result.digits.reserve(static_cast<std::size_t>(needed));
    result.digits.push_back(mantissa[0]);
    for (std::size_t i = 2; static_cast<int>(result.digits.size()) < needed; ++i) result.digits.push_back(mantissa[i]);
    while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
    result.exponent = exp10 + 1;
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
