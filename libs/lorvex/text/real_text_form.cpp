#include "real_text_form.h"

#include "lorvex/conversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace lorvex::detail {
namespace {

// Six decimals keep at least five significant digits for every magnitude
// from 0.05 up; below that a value must survive to this relative accuracy or
// it is written in exponent form.
constexpr double kMaterialRelativeChange = 1e-5;

std::string fixed_six(double value) {
    // 1e308 in fixed notation has 309 integer digits.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string exponent_form(double value) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, 14);
    std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    RemoveZeroesFromCString(mantissa);
    return mantissa + text.substr(e);
}

bool loses_value(const std::string& fixed, double value) {
    if (value == 0.0 || !std::isfinite(value)) return false;
    double shown = 0.0;
    std::from_chars(fixed.data(), fixed.data() + fixed.size(), shown);
    return std::abs(shown - value) > kMaterialRelativeChange * std::abs(value);
}

}  // namespace

std::string real_text(double value, ZeroTrim trim) {
    std::string text = fixed_six(value);
    if (loses_value(text, value)) return exponent_form(value);
    if (trim == ZeroTrim::trim) RemoveZeroesFromCString(text);
    return text;
}

void check_index_range(std::size_t size, int first, int last, const char* routine) {
    if (first > last) return;
    if (first < 0 || static_cast<std::size_t>(last) >= size)
        throw std::out_of_range(std::string(routine) + ": index range " + std::to_string(first) + ".." +
                                std::to_string(last) + " outside an array of " + std::to_string(size) +
                                " elements");
}

}  // namespace lorvex::detail
