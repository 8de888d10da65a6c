// The free-format text form through which every intermediate value of the
// calculator passes, and the reading of it.
#include "kernels/calculator.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kernels {

std::string calc_write_real(double value)
{
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? " -Infinity" : " Infinity";
    // The shortest digits that read back to the same double: the text form
    // then costs the arithmetic nothing, whatever the number of steps.
    std::array<char, 32> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    std::string text = " ";
    if (ec == std::errc()) text.append(digits.data(), end);
    return text;
}

bool calc_read_real(std::string_view text, double& value)
{
    if (text.find_first_not_of(' ') == std::string_view::npos) return false;
    // Operators and brackets are told apart by a slot's first character (a
    // number text starts with a blank, so " -2" is a number and "-" is not).
    if (std::string_view("+-*/()").find(text.front()) != std::string_view::npos) return false;

    ListDirectedReader reader(text);
    double parsed = 0.0;
    if (reader.next_double(parsed) != ListStatus::ok) return false;
    double extra = 0.0;
    if (reader.next_double(extra) != ListStatus::end) return false;  // one number only
    value = parsed;
    return true;
}

std::string calc_value_text(double value)
{
    std::string digits = calc_write_real(std::fabs(value));
    const int width = static_cast<int>(digits.size());
    LOWER_CASE(digits, width);
    SQUEEZE_BLANKS(digits, width);
    digits.erase(digits.find_last_not_of(' ') + 1);
    if (value < 0) return "(-" + digits + ")";
    return digits;
}

}  // namespace kernels
