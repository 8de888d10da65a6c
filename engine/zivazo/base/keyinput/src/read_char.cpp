#include "keyinput/read_char.h"

#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <optional>

namespace zivazo {

namespace {

constexpr std::size_t W = RECORD_WIDTH;
constexpr int MAX_CONTINUATION = 100000;
constexpr std::size_t LABEL_WIDTH = 40;  // characters of a label every caller writes

std::string blanks() { return std::string(W, ' '); }

void blank_range(std::string& s, std::size_t from, std::size_t to_inclusive) {
    for (std::size_t k = from; k <= to_inclusive && k < s.size(); ++k) s[k] = ' ';
}

// ---- failures --------------------------------------------------------------

// stop_in's form for a list of lines that grows with what is known.
[[noreturn]] void stop_read_char(const std::vector<std::string>& lines) {
    engine::write_line("Terminated in <READ_CHAR>:");
    for (const std::string& line : lines) engine::write_line(line);
    engine::TERMINATE(" ");
}

[[noreturn]] void no_equal_sign(const std::string& line, const Record* record) {
    std::vector<std::string> text{"Compilation error in the line:", line, "of input FILE. An input token does not",
                                  "follow the correct format. No sign =!", "Correct input FILE."};
    if (std::string place = input_place(record); !place.empty()) text.push_back(std::move(place));
    // A lone word on the file's last line is a key whose line was cut off;
    // a key and a value without the sign is a typo anywhere.
    if (trimmed(line).find(' ') == std::string::npos)
        if (std::string cut = cut_short_note(record); !cut.empty()) text.push_back(std::move(cut));
    stop_read_char(text);
}

// `got` of `wanted` values of `key` were read from the item's record and
// the records after it before something that is no value stopped the list.
// `last_record` is the last record that gave values: when it is the file's
// last line, the list ran into the file's end.
[[noreturn]] void endless_continuation(std::string_view key, const Record* record, const Record* last_record,
                                       std::size_t got, std::size_t wanted) {
    const int line = current_input_line(record);
    std::string where = "Key " + std::string(key);
    if (line > 0) where += " on line " + std::to_string(line);
    where += " of " + current_input_file() + ":";
    std::vector<std::string> text{"Infinite looping detected in subroutine", "<READ_CHAR> when compiling continuation",
                                  "lines in input FILE. Check for correct format.", where,
                                  std::to_string(got) + " of the " + std::to_string(wanted) +
                                      " values it needs were found."};
    if (std::string cut = cut_short_note(last_record); !cut.empty()) text.push_back(std::move(cut));
    stop_read_char(text);
}

// Which key, which file and what was typed: the line that says where.
std::string item_place(std::string_view key, std::string_view typed, std::size_t count, std::string_view kind) {
    std::string lower(kind);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string what = count == 1 ? (lower.front() == 'i' ? "an " : "a ") + lower + " value"
                                        : std::to_string(count) + " " + lower + " values";
    return "Key " + std::string(key) + " in " + current_input_file() + ": \"" + trimmed(typed) + "\" is not " + what +
           ".";
}

[[noreturn]] void unreadable_scalar(const std::string& line, std::string_view kind, std::string_view key,
                                    std::string_view typed, const Record* record) {
    std::vector<std::string> text{"Compilation error in the line:", line,
                                  "of input FILE or near it. " + std::string(kind) + " value ",
                                  "cannot be read. Check for correct format.", item_place(key, typed, 1, kind)};
    if (trimmed(typed).empty())  // "key =" and nothing after it
        if (std::string cut = cut_short_note(record); !cut.empty()) text.push_back(std::move(cut));
    stop_read_char(text);
}

[[noreturn]] void text_too_long(int nsv, int room) {
    engine::stop_in("READ_CHAR", {"Subscript out of bounds detected.",
                                  "Character string to be read by this subroutine",
                                  "has a lenght= " + std::to_string(nsv),
                                  "which exceeds maximum allowed value= " + std::to_string(room),
                                  "Most probable reason: too long record",
                                  "in one of the main input files."});
}

[[noreturn]] void line_too_long(std::size_t length) {
    engine::stop_in("READ_CHAR", {"Subscript out of bounds detected.",
                                  "Modification of character string by",
                                  "concatenating another string of the lenght=",
                                  " " + std::to_string(length) + " exceeds maximum allowed value.",
                                  "Most probable reason: too long record",
                                  "in one of the main input files."});
}

// NaN and infinity read as numbers, but no setting can take them: they would
// run a loop to its bound, or for ever, and come back in the rewritten file.
[[noreturn]] void not_finite(std::string_view key, std::string_view typed) {
    engine::stop_in("READ_CHAR", {"The value " + trimmed(typed) + " of key " + std::string(key),
                                  "in " + current_input_file() + " is not a finite number.",
                                  "Correct the value in the file."});
}

// "2,10" for one real value: list-directed reading takes the 2 and drops
// the 10, so a decimal comma would run on a wrong number.  A sign, digits, a
// comma and digits, nothing else.
bool decimal_comma(std::string_view typed) {
    const std::string t = trimmed(typed);
    std::size_t k = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    const auto digits = [&t, &k] {
        const std::size_t from = k;
        while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
        return k > from;
    };
    if (!digits() || k >= t.size() || t[k] != ',') return false;
    ++k;
    return digits() && k == t.size();
}

[[noreturn]] void refuse_decimal_comma(std::string_view key, std::string_view typed, const Record* record) {
    const int line = current_input_line(record);
    std::string where = "Key " + std::string(key);
    if (line > 0) where += " on line " + std::to_string(line);
    where += " of " + current_input_file() + ": \"" + trimmed(typed) + "\" has a decimal comma.";
    engine::stop_in("READ_CHAR", {where, "A real value is written with a decimal point; a comma separates values.",
                                  "Correct the value in the file."});
}

// "13.644/2" or "2*3.411" for one value: list-directed reading takes 13.644
// (the slash ends the list) and 3.411 (two copies of it, the second dropped),
// so what looks like an expression would run on another number.  A repeat
// count at the start, or anything after a slash.
bool scalar_runs_on(std::string_view typed) {
    const std::string t = trimmed(typed);
    std::size_t k = 0;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    if (k > 0 && k < t.size() && t[k] == '*') return true;
    const std::size_t slash = t.find('/');
    return slash != std::string::npos && t.find_first_not_of(" ,", slash + 1) != std::string::npos;
}

[[noreturn]] void refuse_scalar_run_on(std::string_view key, std::string_view typed, const Record* record) {
    const int line = current_input_line(record);
    std::string where = "Key " + std::string(key);
    if (line > 0) where += " on line " + std::to_string(line);
    where += " of " + current_input_file() + ": \"" + trimmed(typed) + "\" goes on after its number.";
    engine::stop_in("READ_CHAR", {where, "The key takes one value: a slash would end the list there and a repeat count",
                                  "n*v repeats a value, so the text would be read as another number (no expression",
                                  "is evaluated here). Write the value itself."});
}

bool finite(int) { return true; }
bool finite(double v) { return std::isfinite(v); }
bool finite(std::complex<double> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// ---- free-format reading ------------------------------------------------

kernels::ListStatus next_value(kernels::ListDirectedReader& r, int& v) { return r.next_int(v); }
kernels::ListStatus next_value(kernels::ListDirectedReader& r, double& v) { return r.next_double(v); }
kernels::ListStatus next_value(kernels::ListDirectedReader& r, std::complex<double>& v) {
    return r.next_complex(v);
}

// Reads values from..N-1 from the text; returns the index of the first value
// that could not be read (N when the list is complete or ended by "/").
template <class T>
std::size_t read_run(std::string_view text, std::span<T> out, std::size_t from) {
    kernels::ListDirectedReader reader(text);
    for (std::size_t l = from; l < out.size(); ++l) {
        T v = out[l];
        switch (next_value(reader, v)) {
            case kernels::ListStatus::ok: out[l] = v; break;
            case kernels::ListStatus::null_value: break;
            case kernels::ListStatus::slash: return out.size();
            case kernels::ListStatus::end:
            case kernels::ListStatus::error: return l;
        }
    }
    return out.size();
}

template <class T> std::string_view kind_name();
template <> std::string_view kind_name<int>() { return "Integer"; }
template <> std::string_view kind_name<double>() { return "Real"; }
template <> std::string_view kind_name<std::complex<double>>() { return "Complex"; }

// Reads N values starting on the item's line and continuing on the records
// after it.  Once `required` values are in, a record that supplies none (or
// the end of the records) ends the list.  Returns the values found on each
// line used (first line first).
template <class T>
std::vector<std::size_t> read_with_continuation(const Section& s, std::string_view key, std::size_t i,
                                                std::string_view first, const std::string& line, std::span<T> out,
                                                std::size_t required) {
    std::vector<std::size_t> per_line;
    std::size_t got = read_run(first, out, 0);
    per_line.push_back(got);
    const Record* last_with_values = i < s.sect.size() ? &s.sect[i] : nullptr;
    int c = 0;
    while (got < out.size()) {
        ++c;
        if (got >= required) {
            if (i + static_cast<std::size_t>(c) >= s.sect.size()) break;
            const std::size_t more = read_run(std::string_view(s.sect[i + static_cast<std::size_t>(c)]).substr(0, W), out, got);
            if (more == got) break;
            per_line.push_back(more - got);
            got = more;
            continue;
        }
        if (out.size() == 1) unreadable_scalar(line, kind_name<T>(), key, first, i < s.sect.size() ? &s.sect[i] : nullptr);
        // The records after the item may run out before the values do; that
        // is the same fault as an endless continuation.
        if (c > MAX_CONTINUATION || i + static_cast<std::size_t>(c) >= s.sect.size())
            endless_continuation(key, i < s.sect.size() ? &s.sect[i] : nullptr, last_with_values, got, required);
        std::size_t before = got;
        got = read_run(std::string_view(s.sect[i + static_cast<std::size_t>(c)]).substr(0, W), out, got);
        per_line.push_back(got - before);
        if (got > before) last_with_values = &s.sect[i + static_cast<std::size_t>(c)];
    }
    return per_line;
}

// ---- the item --------------------------------------------------------------

struct Located {
    std::size_t i = 0;  // record of the item, 0-based in the section
    std::size_t q = 0;  // 0-based column right after the "="
    std::string lb;     // the item's record: key and "=" blanked, text from ";" on blanked
};

std::optional<Located> take_item(Section& s, std::string_view key, ItemFlags& flags) {
    flags = ItemFlags{};
    if (s.nsec <= 0 || key.empty() || key.size() >= W) return std::nullopt;
    const auto nsec = std::min<std::size_t>(static_cast<std::size_t>(s.nsec), s.work.size());
    for (std::size_t k = 0; k < nsec; ++k) CUT_COMMENT(s.work[k], RECORD_WIDTH);

    std::size_t i = 0, j = 0;
    bool found = false;
    for (i = 0; i < nsec && !found; ++i) {
        std::string low = s.work[i];
        kernels::LOWER_CASE(low, RECORD_WIDTH);
        for (j = 0; j + key.size() < W; ++j) {
            if (low.compare(j, key.size(), key) == 0) {
                found = true;
                break;
            }
        }
    }
    if (!found) return std::nullopt;
    --i;  // the loop stepped past the record it found

    Located item;
    item.i = i;
    item.lb = s.work[i];
    CUT_COMMENT(item.lb, RECORD_WIDTH);
    const std::size_t eq = item.lb.find('=', j + key.size());
    if (eq == std::string::npos) no_equal_sign(item.lb, i < s.sect.size() ? &s.sect[i] : nullptr);
    item.q = eq + 1;
    blank_range(item.lb, j, eq);
    s.work[i] = item.lb;

    const std::size_t semi = item.q < W ? item.lb.find(';', item.q) : std::string::npos;
    if (semi != std::string::npos) {
        blank_range(item.lb, semi, W - 1);
        blank_range(s.work[i], item.q, semi);
    } else {
        blank_range(s.work[i], item.q, W - 1);
    }

    flags.absent = false;
    // Only a value that is exactly "#" or "?" is a marker: either character
    // may stand inside a text value.
    const std::string value = item.q < W ? trimmed(std::string_view(item.lb).substr(item.q)) : "";
    if (value == "#")
        flags.hash = true;
    else if (value == "?")
        flags.ask = true;
    else
        flags.set = true;
    return item;
}

// Rebuilds the item's lines: line k holds texts[k], on record i + k.
void rebuild(Section& s, const Located& item, const std::vector<std::vector<std::string>>& texts,
             std::string_view label) {
    const std::size_t q = item.q;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t r = item.i + k;
        if (r >= s.sect.size()) break;
        std::string line = blanks();
        std::string work_line = blanks();
        const std::string old_work = r < s.work.size() ? s.work[r] : blanks();
        if (k == 0) {
            line.replace(0, q, s.sect[r].substr(0, q));
            work_line.replace(0, q, old_work.substr(0, q));
        }
        // Continuation lines carry only values: they start blank, so values
        // that stood before column Q are not written twice.
        std::size_t o = 0;
        for (const auto& t : texts[k]) {
            if (o + t.size() + q + 1 > W + 1) line_too_long(t.size());
            line.replace(q + o, t.size(), t);
            o += t.size() + 1;
        }
        std::string typed = s.sect[r];
        CUT_COMMENT(typed, RECORD_WIDTH);
        const std::size_t p = q < W ? typed.find(';', q) : std::string::npos;
        if (p != std::string::npos && q + o + 1 < W) {
            const std::size_t at = q + o + 1;
            const std::size_t n = std::min(W - p, W - at);
            line.replace(at, n, s.sect[r].substr(p, n));
            work_line.replace(at, n, old_work.substr(p, n));
        }
        CUT_COMMENT(line, RECORD_WIDTH);
        label = label.substr(0, std::min(label.size(), LABEL_WIDTH));
        if (k == 0 && !label.empty()) {
            const auto last = line.find_last_not_of(' ');
            const std::size_t at = last == std::string::npos ? 1 : last + 2;
            if (at < W) line.replace(at, std::min(label.size(), W - at), label.substr(0, W - at));
        }
        s.sect[r] = line;
        if (r < s.work.size()) s.work[r] = work_line;
    }
}

std::string value_text(int v) {
    // The engine's integer form holds eight digits; a larger value read from
    // the file is written back as it reads.
    if (v > 99999999 || v < -99999999) return std::to_string(v);
    std::string text;
    int len = 0;
    INT_TO_CHAR(v, text, 12, len);
    return text.substr(0, static_cast<std::size_t>(len));
}
std::string value_text(double v) { return real_item_text(v); }
std::string value_text(std::complex<double> v) { return complex_item_text(v); }

template <class T>
ItemFlags read_numbers(Section& s, std::string_view key, std::span<T> values, std::string_view label,
                       ItemMode mode, std::size_t required, std::size_t* taken = nullptr) {
    ItemFlags flags;
    if (taken) *taken = 0;
    auto item = take_item(s, key, flags);
    if (!item) return flags;
    std::string_view first = std::string_view(item->lb).substr(std::min(item->q, W));
    std::vector<std::size_t> per_line{values.size()};
    if (flags.set && mode != ItemMode::write && !values.empty()) {
        per_line = read_with_continuation(s, key, item->i, first, item->lb, values, required);
        if (taken)
            for (std::size_t n : per_line) *taken += n;
        for (const T& v : values)
            if (!finite(v)) not_finite(key, first);
        if (values.size() == 1 && scalar_runs_on(first))
            refuse_scalar_run_on(key, first, item->i < s.sect.size() ? &s.sect[item->i] : nullptr);
        if constexpr (std::is_same_v<T, double>)
            if (values.size() == 1 && decimal_comma(first))
                refuse_decimal_comma(key, first, item->i < s.sect.size() ? &s.sect[item->i] : nullptr);
        const std::size_t c = per_line.size() - 1;
        for (std::size_t k = 1; k <= c; ++k)
            if (item->i + k < s.work.size()) s.work[item->i + k] = blanks();
        if (c > 0) return flags;  // an item spread over several records is not rebuilt
    }
    if (mode == ItemMode::read || flags.hash) return flags;

    if (mode == ItemMode::write && flags.set && !values.empty()) {
        // Keep the file's line layout: learn how many values each line holds.
        std::vector<T> scratch(values.begin(), values.end());
        per_line = read_with_continuation(s, key, item->i, first, item->lb, std::span<T>(scratch), scratch.size());
    }
    std::vector<std::vector<std::string>> texts;
    std::size_t next = 0;
    for (std::size_t count : per_line) {
        texts.emplace_back();
        for (std::size_t n = 0; n < count && next < values.size(); ++n) texts.back().push_back(value_text(values[next++]));
    }
    rebuild(s, *item, texts, label);
    return flags;
}

}  // namespace

std::string real_item_text(double value) {
    std::string text;
    int len = 0;
    REL_TO_CHAR(value, text, 8, len);
    double back = 0.0;
    if (kernels::read_first_double(text, back) && back == value) return text.substr(0, 8);
    // The 8-character form would lose digits (123456.0 -> 0.1E+06): write the
    // shortest text that reads back as the same number.
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string exact(buffer, ec == std::errc() ? end : buffer);
    if (exact.find_first_of(".eEn") == std::string::npos) exact += ".0";
    return " " + exact;
}

std::string complex_item_text(std::complex<double> value) {
    std::string text;
    int len = 0;
    CMP_TO_CHAR(value, text, 19, len);
    std::complex<double> back;
    if (kernels::read_first_complex(text, back) && back == value) return text.substr(0, 19);
    auto part = [](double v) {
        std::string t = real_item_text(v);
        return trimmed(t);
    };
    return " (" + part(value.real()) + "," + part(value.imag()) + ")";
}

ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<int> values, std::string_view label,
                    ItemMode mode) {
    return read_numbers(s, key, values, label, mode, values.size());
}

ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<double> values,
                    std::string_view label, ItemMode mode) {
    return read_numbers(s, key, values, label, mode, values.size());
}

ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<int> values, std::size_t required,
                             std::size_t& taken, std::string_view label, ItemMode mode) {
    return read_numbers(s, key, values, label, mode, std::min(required, values.size()), &taken);
}

ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<double> values, std::size_t required,
                             std::size_t& taken, std::string_view label, ItemMode mode) {
    return read_numbers(s, key, values, label, mode, std::min(required, values.size()), &taken);
}

ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<std::complex<double>> values,
                    std::string_view label, ItemMode mode) {
    return read_numbers(s, key, values, label, mode, values.size());
}

ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<std::complex<double>> values,
                             std::size_t required, std::size_t& taken, std::string_view label, ItemMode mode) {
    return read_numbers(s, key, values, label, mode, std::min(required, values.size()), &taken);
}

ItemFlags READ_CHAR(Section& s, std::string_view key, std::string& text, int length,
                    std::string_view label, ItemMode mode) {
    ItemFlags flags;
    auto item = take_item(s, key, flags);
    if (!item) return flags;
    if (flags.set && mode != ItemMode::write) {
        const int q1 = static_cast<int>(item->q) + 1;  // 1-based column after "="
        if (q1 + length > 151) text_too_long(length, 151 - q1);
        text = item->lb.substr(item->q, static_cast<std::size_t>(std::max(length, 0)));
        text.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
    }
    if (mode == ItemMode::read || flags.hash) return flags;
    std::string value = text.substr(0, std::min(text.size(), static_cast<std::size_t>(std::max(length, 0))));
    value.erase(value.find_last_not_of(' ') + 1);
    rebuild(s, *item, {{value}}, label);
    return flags;
}

ItemFlags READ_CHAR_REST(Section& s, std::string_view key, std::string& text, std::string_view) {
    ItemFlags flags;
    auto item = take_item(s, key, flags);
    if (item && flags.set) text = item->q < W ? item->lb.substr(item->q) : std::string();
    return flags;
}

void READ_ERRR(const Section& s, std::string_view name) {
    if (s.nsec <= 0) return;
    bool header_seen = false;
    bool faulty_any = false;
    const auto nsec = std::min<std::size_t>(static_cast<std::size_t>(s.nsec), s.work.size());
    for (std::size_t r = 0; r < nsec; ++r) {
        const std::string& rec = s.work[r];
        bool other = false;
        bool end_check = false;
        for (char c : rec.substr(0, W)) {
            if (c == ' ') continue;
            if (c == '<') {
                if (!header_seen) {
                    header_seen = true;
                } else {
                    end_check = true;
                }
                other = false;  // a "<" follows whatever stood before it
                break;
            }
            other = true;
        }
        if (other) {
            faulty_any = true;
            engine::write_line(std::string(38, '='));
            engine::write_line("<READ_ERRR>: Syntax error in input FILE:");
            engine::write_line("<SECTION=" + std::string(name) + ">");
            engine::write_line("The following line has error(s):");
            engine::write_line(r < s.sect.size() ? s.sect[r] : blanks());
            engine::write_line(rec);
            const Record* record = r < s.sect.size() ? &s.sect[r] : nullptr;
            if (const std::string place = input_place(record); !place.empty()) engine::write_line(place);
            // A leftover without "=" on the file's last line: a key cut off.
            if (rec.find('=') == std::string::npos)
                if (const std::string cut = cut_short_note(record); !cut.empty()) engine::write_line(cut);
        }
        if (end_check) break;
    }
    if (faulty_any) engine::TERMINATE(" ");
}

}  // namespace zivazo
