/*
 * Cleans and splits text and converts it to and from numbers for the set-up's files and controls.
 * Two levels of number checking exist: parse_real and parse_int accept only a complete plain
 * number and return an empty optional otherwise, while evaluates hands an expression such as "1/2"
 * to the lorvex calculator. The functions keep no state of their own.
 */
#include "setup/text_tools.h"

#include "lorvex/conversions.h"
#include "lorvex/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>

namespace nalbora::setup {

// Tabs are kept, unlike in trim and split_words, which treat them as blanks.
std::string blank_free(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n') out += c;
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    lorvex::ConvertToLowCase(out);
    return out;
}

std::string trim(std::string_view text) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// from_chars does not accept a leading plus sign, so it is removed first. It also knows only e as
// the exponent letter, so "1.5D-3" is turned into "1.5e-3" and read as 0.0015.
std::optional<double> parse_real(const std::string& text) {
    std::string t = trim(text);
    // The whole text must be the number: "1/2" is not 1, "2.5x" is not 2.5.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    for (char& c : t)
        if (c == 'd' || c == 'D') c = 'e';  // exponents written the Fortran way
    if (t.empty()) return std::nullopt;
    double v = 0.0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Rejects trailing text, values outside the range of double, and the words "inf" and "nan",
    // which from_chars would otherwise accept.
    if (error != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> parse_int(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // A sign with no digit after it is not a number.
    if (i == t.size()) return std::nullopt;
    // Only digits may follow the sign, so "2.5" and "1e-6" are refused rather than cut to 2 and 1.
    // The cast matters because isdigit is undefined for negative char values.
    for (std::size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    int v = 0;
    if (lorvex::CString_to_IntVal(t, v) != 1) return std::nullopt;
    return v;
}

bool is_real(const std::string& text) { return parse_real(text).has_value(); }
bool is_integer(const std::string& text) { return parse_int(text).has_value(); }

std::string real_text(double value) {
    std::string s;
    lorvex::DblVal_to_CString(s, value);
    return s;
}

std::string int_text(int value) { return std::to_string(value); }

// Runs of separators count as one, so "a, b" and "a,,b" both give two words and no word is ever
// empty.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
            if (!cur.empty()) out.push_back(std::move(cur));
            // The string may have been moved from, and clear() puts it back into a known empty
            // state.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// Unlike split_words, this keeps empty parts: "A-" gives "A" and "", and empty text gives one
// empty part. Callers can therefore detect a name that was left out.
std::vector<std::string> split_at(std::string_view text, char separator) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

bool evaluates(const std::string& expression, int count, std::string* message) {
    if (blank_free(expression).empty()) {
        // Blank text fails with an empty message, which lets a caller tell "not set" from an
        // expression the calculator refused.
        if (message) *message = "";
        return false;
    }
    // At least one result slot is provided even for a count of 0 or less. The computed values are
    // discarded, as only the error code matters here.
    std::vector<double> results(static_cast<std::size_t>(std::max(count, 1)), 0.0);
    int error = 0;
    std::string text;
    lorvex::UseCalc(expression, results, {}, {}, error, text);
    if (message) *message = error ? text : "";
    return error == 0;
}

}  // namespace nalbora::setup
