#include "kernels/fortran_format.h"

#include <cmath>
#include <cstdlib>

#include "decimal_digits.h"

namespace kernels {

namespace {

using detail::DecimalDigits;

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// Right-justifies `body` in w characters, or asterisks when it is too long.
std::string right_justify(const std::string& body, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(body.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

// Non-numbers take the texts Fortran compilers write for them.
std::string special_value(double v, int w) {
    if (w <= 0) return {};
    if (std::isnan(v)) return w >= 3 ? right_justify("NaN", w) : stars(w);
    const bool negative = v < 0;
    if (w >= 8 + (negative ? 1 : 0)) return right_justify(negative ? "-Infinity" : "Infinity", w);
    if (negative) return w >= 4 ? right_justify("-Inf", w) : stars(w);
    return w >= 3 ? right_justify("Inf", w) : stars(w);
}

// The digit of weight 10**weight in value = 0.d1 d2 ... x 10**exponent
// (d_k has weight exponent - k); '0' outside the stored digits.
char digit_at_weight(const DecimalDigits& value, int weight) {
    const int k = value.exponent - weight;  // 1-based index of the digit
    if (k < 1 || k > static_cast<int>(value.digits.size())) return '0';
    return value.digits[static_cast<std::size_t>(k - 1)];
}

// Fixed-point text of an already rounded magnitude: integer digits ("0" when
// below 1, the zero is dropped by the caller if needed), the point, d digits.
std::string fixed_body(const DecimalDigits& value, int d, bool& integer_part_is_zero) {
    std::string body;
    const int integer_digits = value.is_zero() ? 0 : value.exponent;
    integer_part_is_zero = integer_digits <= 0;
    if (integer_part_is_zero) {
        body = "0";
    } else {
        for (int weight = integer_digits - 1; weight >= 0; --weight)
            body.push_back(digit_at_weight(value, weight));
    }
    body.push_back('.');
    for (int weight = -1; weight >= -d; --weight) body.push_back(digit_at_weight(value, weight));
    return body;
}

// Sign and optional leading zero fitted into w characters.
std::string fit_with_sign(std::string body, bool negative, bool optional_zero, int w) {
    if (negative) body.insert(body.begin(), '-');
    if (static_cast<int>(body.size()) > w && optional_zero) {
        body.erase(body.begin() + (negative ? 1 : 0));
    }
    return right_justify(body, w);
}

// |v| with its digits exact down to the (d + 1)-th place after the point.
DecimalDigits digits_for_decimals(double v, int d) {
    const double a = std::fabs(v);
    if (!(a > 0.0)) return {};
    // One place off either way is covered by the one spare digit.
    const int leading_place = static_cast<int>(std::floor(std::log10(a))) + 1;
    return detail::leading_digits(a, leading_place + d + 2);
}

// v in Fw.d from digits of |v| exact past the (d + 1)-th decimal.
std::string format_F_digits(const DecimalDigits& digits, bool negative, int w, int d) {
    const DecimalDigits rounded = detail::round_decimals(digits, d);
    bool zero_int = false;
    std::string body = fixed_body(rounded, d, zero_int);
    // "-0.00": a negative value keeps its sign even when it rounds to zero.
    // The zero before the point may only go when digits follow the point: a
    // field must show at least one digit.
    return fit_with_sign(std::move(body), negative, zero_int && d > 0, w);
}

std::string format_F_abs(double v, int w, int d) { return format_F_digits(digits_for_decimals(v, d), v < 0, w, d); }

std::string format_E_rounded(const DecimalDigits& rounded, bool negative, int w, int d) {
    std::string body = "0.";
    for (int i = 0; i < d; ++i)
        body.push_back(i < static_cast<int>(rounded.digits.size())
                           ? rounded.digits[static_cast<std::size_t>(i)]
                           : '0');
    const int e = rounded.is_zero() ? 0 : rounded.exponent;
    const int magnitude = std::abs(e);
    if (magnitude > 999) return stars(w);
    const char sign = e < 0 ? '-' : '+';
    std::string exp_digits = std::to_string(magnitude);
    if (magnitude <= 99) {
        if (exp_digits.size() < 2) exp_digits.insert(exp_digits.begin(), '0');
        body += 'E';
    }
    body += sign;
    body += exp_digits;
    return fit_with_sign(std::move(body), negative, true, w);
}

}  // namespace

std::string format_I(long long v, int w, int m) {
    if (w <= 0) return {};
    const unsigned long long magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = (m == 0 && v == 0) ? std::string() : std::to_string(magnitude);
    if (m > 0 && static_cast<int>(digits.size()) < m)
        digits.insert(digits.begin(), static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(digits.begin(), '-');
    return right_justify(digits, w);
}

std::string format_F(double v, int w, int d) {
    if (w <= 0) return {};
    if (d < 0) return stars(w);
    if (!std::isfinite(v)) return special_value(v, w);
    return format_F_abs(v, w, d);
}

std::string format_F_wide(double v, int w, int d) {
    std::string text = format_F(v, w, d);
    if (w <= 0 || d < 0 || !std::isfinite(v)) return text;
    while (text.find('*') != std::string::npos) text = format_F(v, ++w, d);
    return text;
}

std::string format_E(double v, int w, int d) {
    if (w <= 0) return {};
    if (d <= 0) return stars(w);
    if (!std::isfinite(v)) return special_value(v, w);
    const DecimalDigits rounded = detail::round_significant(detail::leading_digits(std::fabs(v), d + 1), d);
    return format_E_rounded(rounded, v < 0, w, d);
}

std::string format_G(double v, int w, int d) {
    if (w <= 0) return {};
    if (d <= 0) return stars(w);
    if (!std::isfinite(v)) return special_value(v, w);

    const int fixed_width = w - 4;
    const std::string trailing(4, ' ');
    if (v == 0.0) {
        if (fixed_width <= 0) return stars(w);
        // An overflowing field is all stars, the four trailing columns too.
        const std::string fixed = format_F(0.0, fixed_width, d - 1);
        if (fixed.front() == '*') return stars(w);
        return fixed + trailing;
    }
    // Rounded to d significant digits the value is 0.ddd x 10**k; Fortran's
    // range 0.1 <= N < 10**d is exactly 0 <= k <= d after that rounding.
    // Both roundings below keep at most d digits: d + 1 exact ones serve.
    const DecimalDigits digits = detail::leading_digits(std::fabs(v), d + 1);
    const DecimalDigits rounded = detail::round_significant(digits, d);
    const int k = rounded.exponent;
    if (k >= 0 && k <= d) {
        if (fixed_width <= 0) return stars(w);
        const std::string fixed = format_F_digits(digits, v < 0, fixed_width, d - k);
        if (fixed.front() == '*') return stars(w);
        return fixed + trailing;
    }
    return format_E_rounded(rounded, v < 0, w, d);
}

std::string format_A(std::string_view s, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

}  // namespace kernels
