#pragma once
// Small text helpers shared by the engine-file writers and readers of the
// set-up: the tests a writer applies to a control's text before it becomes
// a key, and the number forms a reader puts back into a control.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalbora::setup {

// Every blank, CR and LF removed.
std::string blank_free(std::string_view text);
std::string lower(std::string_view text);
std::string trim(std::string_view text);

// A text that reads as one real number (list-directed: "1.5", "2", "1e-6").
bool is_real(const std::string& text);
// A text that reads as one integer and nothing else: "x7", "1e-6" and "2.5"
// are not integers.
bool is_integer(const std::string& text);
std::optional<double> parse_real(const std::string& text);
std::optional<int> parse_int(const std::string& text);

// Six decimals with trailing zeros dropped down to one decimal.
std::string real_text(double value);
std::string int_text(int value);

// Fields separated by runs of blanks and commas (CR and LF count as blanks).
std::vector<std::string> split_words(std::string_view text);
// Fields separated by one character; empty fields are kept.
std::vector<std::string> split_at(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Evaluates a comma-separated expression list of `count` values with the
// calculator; the message is empty when it evaluates.
bool evaluates(const std::string& expression, int count, std::string* message = nullptr);

}  // namespace nalbora::setup
