/*
 * Splits a text into list-directed input items and converts them to integers, reals or complex
 * numbers. Each typed next call goes through take_item, which finds one item, and a parser, which
 * must accept the whole of it. The reader carries its position, a pending repeat and the separator
 * state from call to call, so items come out strictly in text order. An error or a slash is
 * remembered and answers every later call. The free functions at the end run a fresh reader over
 * one text.
 */
#include "kernels/list_directed.h"

#include "kernels/charconv.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace kernels {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Line ends count as blanks here, so a sequence of values may run over several lines.
bool ends_plain_item(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// An optional sign and decimal digits, nothing else.
bool parse_integer(std::string_view item, long long& value) {
    bool negative = false;
    if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
        negative = item.front() == '-';
        item.remove_prefix(1);
    }
    // A lone sign leaves nothing and is refused; a second sign, as in "+-5", fails the digit
    // check.
    if (item.empty()) return false;
    for (char c : item)
        if (!is_digit(c)) return false;
    unsigned long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), magnitude);
    // With digits alone left, this catches magnitudes beyond 64 unsigned bits.
    if (ec != std::errc() || ptr != item.data() + item.size()) return false;
    // The negative range reaches one further: 9223372036854775808 passes only with a minus sign.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LLONG_MAX) + 1ULL : static_cast<unsigned long long>(LLONG_MAX);
    if (magnitude > limit) return false;
    // The negation is done unsigned because the magnitude of LLONG_MIN has no signed counterpart.
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A real in decimal or exponent notation; the exponent letter may be E or D
// in either case, or left out before a signed exponent ("0.1-320"), the
// form the writer gives exponents beyond 99.  std::from_chars alone would
// also take hexadecimal floats and other spellings, so the shape is checked
// first.
bool parse_real(std::string_view item, double& value) {
    // A working copy (the exponent letter becomes e, and is put in where the
    // sign stands alone), on the stack for the items a file holds.
    char small[64];
    std::string large;
    char* data = small;
    // The extra byte is room for an inserted e: 63 characters still fit the stack copy, 64 go to
    // the string.
    if (item.size() + 1 <= sizeof small) {
        std::memcpy(small, item.data(), item.size());
    } else {
        large.assign(item);
        // The blank is that same spare byte; size does not count it.
        large.push_back(' ');
        data = large.data();
    }
    std::size_t size = item.size();
    std::size_t i = 0;
    if (i < size && (data[i] == '+' || data[i] == '-')) ++i;
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (i == 1 && data[0] == '+') {
        ++data;
        --size;
        i = 0;
    }
    const std::string_view shape(data, size);
    // Only a word starting with i or n can spell inf, infinity or nan.
    bool special = false;
    if (i < shape.size() && (shape[i] == 'i' || shape[i] == 'I' || shape[i] == 'n' || shape[i] == 'N')) {
        std::string word(shape.substr(i));
        LOWER_CASE(word, static_cast<int>(word.size()));
        special = word == "inf" || word == "infinity" || word == "nan";
    }
    if (!special) {
        bool digits = false;
        bool point = false;
        std::size_t j = i;
        // The scan stops at the first character that cannot belong to the mantissa. In "1.2.3"
        // that is the second point, which is then refused as an exponent letter.
        for (; j < shape.size(); ++j) {
            const char c = shape[j];
            if (is_digit(c)) {
                digits = true;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        // ".5" and "5." pass, while ".", "-" and "e5" have no mantissa digit and fail.
        if (!digits) return false;
        if (j < shape.size()) {
            char& letter = data[j];
            std::size_t k = j + 1;
            if (letter == '+' || letter == '-') {
                // A signed exponent without its letter: shift it one place on
                // to make room for the e.
                std::memmove(data + j + 1, data + j, size - j);
                // For "0.1-320" j is 3: "-320" has moved to place 4, the text becomes "0.1e-320",
                // and k ends at 5, the first exponent digit.
                data[j] = 'e';
                ++size;
                ++k;
            } else {
                if (letter != 'e' && letter != 'E' && letter != 'd' && letter != 'D') return false;
                // letter refers into the working copy, so "1D3" becomes "1e3", which
                // std::from_chars understands.
                letter = 'e';
                if (k < size && (data[k] == '+' || data[k] == '-')) ++k;
            }
            // An exponent without digits, "1e" or "1e+", is refused.
            if (k == size) return false;
            for (; k < size; ++k)
                if (!is_digit(data[k])) return false;
        }
    }
    const std::string_view text(data, size);
    double parsed = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // This can come before the range check, because an out-of-range number still reports the end
    // of its matched text.
    if (ptr != text.data() + text.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, as formatted input gives it; overflow is an
        // error.  A negative exponent (or none and a number below 10) means the
        // value was too small.
        const auto e = text.find('e');
        const bool too_small = e != std::string_view::npos
                                   ? (e + 1 < text.size() && text[e + 1] == '-')
                                   : text.find_first_of("123456789") >= text.find('.');
        if (!too_small) return false;
        parsed = 0.0;
    } else if (ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

// "(re,im)" with optional blanks around either part.
bool parse_complex(std::string_view item, std::complex<double>& value) {
    if (item.size() < 2 || item.front() != '(' || item.back() != ')') return false;
    const std::string_view inside = item.substr(1, item.size() - 2);
    // The first comma splits the parts. A second one falls into the imaginary part and makes
    // parse_real refuse it, as does an empty part.
    const auto comma = inside.find(',');
    if (comma == std::string_view::npos) return false;
    // Both parts go to locals so that value stays unchanged when the second fails.
    double re = 0.0;
    double im = 0.0;
    if (!parse_real(trim_blanks(inside.substr(0, comma)), re)) return false;
    if (!parse_real(trim_blanks(inside.substr(comma + 1)), im)) return false;
    value = {re, im};
    return true;
}

}  // namespace

ListDirectedReader::ListDirectedReader(std::string_view text) : text_(text) {}

// Finds the next item: item holds its text ("" for a null value).
ListStatus ListDirectedReader::take_item(std::string_view& item) {
    if (failed_) return ListStatus::error;
    if (slash_seen_) return ListStatus::slash;
    // "3*7" gives its first 7 from the scan below and two more from here. The position and
    // after_value_ stay as they were, so a comma after the group is still taken as its separator.
    if (repeat_left_ > 0) {
        --repeat_left_;
        item = repeat_item_;
        return ListStatus::ok;
    }

    auto skip_blanks = [this] {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    };
    skip_blanks();
    // A comma right after a value (blanks allowed before it) is that value's
    // separator; any other comma stands for a null value.
    if (after_value_ && pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        skip_blanks();
    }
    after_value_ = false;
    if (pos_ >= text_.size()) return ListStatus::end;

    const char c = text_[pos_];
    if (c == '/') {
        ++pos_;
        slash_seen_ = true;
        return ListStatus::slash;
    }
    if (c == ',') {
        ++pos_;
        item = {};
        return ListStatus::ok;
    }

    // Optional repeat count "r*".
    long long repeat = 1;
    std::size_t value_start = pos_;
    {
        std::size_t j = pos_;
        while (j < text_.size() && is_digit(text_[j])) ++j;
        // Digits without a star are the value itself, so value_start stays at their beginning.
        if (j > pos_ && j < text_.size() && text_[j] == '*') {
            long long r = 0;
            // A count of zero, or one too large for long long, fails the whole reader.
            if (!parse_integer(text_.substr(pos_, j - pos_), r) || r < 1) {
                failed_ = true;
                return ListStatus::error;
            }
            repeat = r;
            value_start = j + 1;
        }
    }

    std::size_t value_end = value_start;
    if (value_start < text_.size() && text_[value_start] == '(') {
        // A complex item runs to its closing parenthesis, so the comma and blanks inside do not
        // end it. "(1,2)x" is an error because no separator follows.
        const auto close = text_.find(')', value_start);
        if (close == std::string_view::npos) {
            failed_ = true;
            return ListStatus::error;
        }
        value_end = close + 1;
        if (value_end < text_.size() && !ends_plain_item(text_[value_end])) {
            failed_ = true;
            return ListStatus::error;
        }
    } else {
        while (value_end < text_.size() && !ends_plain_item(text_[value_end])) ++value_end;
    }

    item = text_.substr(value_start, value_end - value_start);  // "" for "r*"
    pos_ = value_end;
    after_value_ = true;
    if (repeat > 1) {
        // This call hands out the first copy itself, hence one less. For "2*" the stored item is
        // empty and gives two nulls.
        repeat_left_ = repeat - 1;
        repeat_item_ = item;
    }
    return ListStatus::ok;
}

template <typename T, typename Parse>
ListStatus ListDirectedReader::next_parsed(T& value, Parse parse) {
    std::string_view item;
    const ListStatus status = take_item(item);
    if (status != ListStatus::ok) return status;
    if (item.empty()) return ListStatus::null_value;
    // Parsing into a local keeps the caller's value unchanged on a null or malformed item.
    T parsed{};
    if (!parse(item, parsed)) {
        failed_ = true;
        return ListStatus::error;
    }
    value = parsed;
    return ListStatus::ok;
}

ListStatus ListDirectedReader::next_long(long long& value) {
    return next_parsed(value, parse_integer);
}

ListStatus ListDirectedReader::next_int(int& value) {
    long long wide = 0;
    const ListStatus status = next_long(wide);
    if (status != ListStatus::ok) return status;
    // An integer that fits long long but not int, such as 2147483648, is an error that also stops
    // the reader.
    if (wide < INT_MIN || wide > INT_MAX) {
        failed_ = true;
        return ListStatus::error;
    }
    value = static_cast<int>(wide);
    return ListStatus::ok;
}

ListStatus ListDirectedReader::next_double(double& value) {
    return next_parsed(value, parse_real);
}

ListStatus ListDirectedReader::next_complex(std::complex<double>& value) {
    return next_parsed(value, parse_complex);
}

namespace {

// A null or a slash counts as accepted although the caller's value is left as it was; a blank text
// gives end and is refused.
bool first_value_accepted(ListStatus status) {
    return status == ListStatus::ok || status == ListStatus::null_value || status == ListStatus::slash;
}

template <typename T, typename Next>
ListStatus read_sequence(std::string_view text, std::span<T> values, Next next) {
    ListDirectedReader reader(text);
    // Nulls leave their element alone: "1,,3" read over 9 9 9 gives 1 9 3. A slash, the end or an
    // error returns at once, with the earlier elements already stored. Text beyond the last
    // element is not looked at.
    for (T& value : values) {
        const ListStatus status = next(reader, value);
        if (status == ListStatus::ok || status == ListStatus::null_value) continue;
        return status;
    }
    return ListStatus::ok;
}

}  // namespace

bool read_first_int(std::string_view text, int& value) {
    ListDirectedReader reader(text);
    return first_value_accepted(reader.next_int(value));
}

bool read_first_double(std::string_view text, double& value) {
    ListDirectedReader reader(text);
    return first_value_accepted(reader.next_double(value));
}

bool read_first_complex(std::string_view text, std::complex<double>& value) {
    ListDirectedReader reader(text);
    return first_value_accepted(reader.next_complex(value));
}

// The element type of the span selects the conversion; "1 2" read into three elements stores two
// and returns end.
ListStatus read_values(std::string_view text, std::span<int> values) {
    return read_sequence(text, values, [](ListDirectedReader& r, int& v) { return r.next_int(v); });
}

ListStatus read_values(std::string_view text, std::span<double> values) {
    return read_sequence(text, values, [](ListDirectedReader& r, double& v) { return r.next_double(v); });
}

ListStatus read_values(std::string_view text, std::span<std::complex<double>> values) {
    return read_sequence(text, values,
                         [](ListDirectedReader& r, std::complex<double>& v) { return r.next_complex(v); });
}

}  // namespace kernels
