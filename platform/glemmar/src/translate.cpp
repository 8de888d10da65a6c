/*
 * Replaces variables and special function calls in an expression by numbers. TranslateVariables
 * inserts variable values, the first TranslateZorbels overload lists the special functions that
 * the expression calls, and the second evaluates those calls and inserts their results. The
 * titles, indices, argument counts and count written by the first overload are the input of the
 * second. The second does not look up variables, so names inside arguments have to be replaced
 * beforehand. The methods return 1 on success, or 0 with a message.
 */
#include "glemmar/translate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "lorvex/expression.h"

namespace glemmar {

namespace {

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values other than EOF.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool IsDelimiter(char c) { return lorvex::EXPRESSION_DELIMITERS.find(c) != std::string_view::npos; }

// Nearest non-blank character before / after a position, or 0 at the ends.
char NonBlankBefore(const std::string& text, std::size_t position) {
    while (position > 0) {
        const char c = text[--position];
        // Only the space is skipped here, whereas Trimmed also strips tabs and line ends.
        if (c != ' ') return c;
    }
    return 0;
}
std::size_t NonBlankFrom(const std::string& text, std::size_t position) {
    while (position < text.size() && text[position] == ' ') ++position;
    // The result equals text.size() when nothing but spaces follows, so callers test it before
    // indexing.
    return position;
}

struct Occurrence {
    std::size_t start;
    std::size_t end;       // one past the name
    bool is_call;          // the next non-blank character is "("
};

// Whole-word occurrences of the lower-case name, left to right, without
// regard to the letter case of the text (lowering ASCII letters keeps every
// position, so the positions apply to the text itself).
std::vector<Occurrence> FindWholeWords(const std::string& original, const std::string& name) {
    const std::string text = Lower(original);
    std::vector<Occurrence> found;
    if (name.empty()) return found;
    // The search resumes one character after each hit, not behind it, so a rejected hit cannot
    // hide an overlapping one.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const char before = NonBlankBefore(text, at);
        // Blanks do not separate words: the nearest non-blank neighbour has to be a delimiter or
        // the end of the text. For "x" in "sax+x", the hit at 2 is rejected because of the "a"
        // before it, and the one at 4 is examined on its own.
        if (before != 0 && !IsDelimiter(before)) continue;
        const std::size_t next = NonBlankFrom(text, at + name.size());
        if (next < text.size() && !IsDelimiter(text[next])) continue;
        found.push_back({at, at + name.size(), next < text.size() && text[next] == '('});
    }
    return found;
}

// A number text as users type it: blanks around, 'd' or 'D' exponents.
bool ParseNumber(std::string_view text, double& value) {
    std::string number = Trimmed(text);
    for (char& c : number) {
        if (c == 'd' || c == 'D') c = 'e';
    }
    // std::from_chars accepts no leading plus sign. "+1.5D3" becomes "1.5e3" and is read as 1500.
    if (!number.empty() && number.front() == '+') number.erase(0, 1);
    if (number.empty()) return false;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text has to be consumed, so "12abc" is refused rather than read as 12.
    return error == std::errc() && end == number.data() + number.size();
}

// The closing parenthesis that matches the one at `open`, or npos.
std::size_t MatchingParenthesis(const std::string& text, std::size_t open) {
    // The character at open has to be the parenthesis itself: it raises the depth to 1, and the
    // match is where the depth returns to 0.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        else if (text[i] == ')' && --depth == 0) return i;
    }
    return std::string::npos;
}

// The arguments of a call, split at the commas outside inner parentheses.
std::vector<std::string> SplitArguments(const std::string& inside) {
    std::vector<std::string> arguments;
    // Blank contents mean no arguments, so "f()" has 0, while "f(,)" has two empty ones.
    if (Trimmed(inside).empty()) return arguments;
    int depth = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '(') ++depth;
        else if (inside[i] == ')') --depth;
        else if (inside[i] == ',' && depth == 0) {
            // Splitting "1,max(2,3)" gives "1" and "max(2,3)", because the second comma is met at
            // depth 1. Blanks around the pieces are kept.
            arguments.push_back(inside.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    arguments.push_back(inside.substr(begin));
    return arguments;
}

}  // namespace

std::string FormatExpressionValue(double value) {
    std::array<char, 64> buffer{};
    // Without a format or precision, std::to_chars writes the shortest text that reads back as the
    // same double, independent of the locale.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // The parentheses keep a sign apart from an operator before it: "2-x" with x = -3 becomes
    // "2-(-3)".
    if (value < 0) text = "(" + text + ")";
    return text;
}

CTranslate::CTranslate(CVarContainer* variables, CFunContainer* functions)
    : var_container_(variables), fun_container_(functions) {}

CTranslate::~CTranslate() = default;

void CTranslate::SetContainers(CVarContainer* variables, CFunContainer* functions) {
    var_container_ = variables;
    fun_container_ = functions;
}

// A missing or empty container is a success and leaves the expression alone. On failure, variables
// handled earlier in the list stay replaced, so the expression may be partly rewritten.
int CTranslate::TranslateVariables(std::string& expression, std::string& message) {
    if (var_container_ == nullptr) return 1;
    int count = 0;
    var_container_->GetVariablesInfo(&count);
    if (count <= 0) return 1;
    const auto n = static_cast<std::size_t>(count);
    // GetVariablesData receives bare pointers without a size, so the vectors need their full
    // length before the call.
    std::vector<std::string> names(n), values(n), froms(n), tos(n), comments(n);
    var_container_->GetVariablesData(names.data(), values.data(), froms.data(), tos.data(), comments.data());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = Lower(Trimmed(names[i]));
        if (name.empty()) continue;
        // A name followed by "(" is a call (a calculator or special function,
        // or a column reference), never this variable.
        std::vector<Occurrence> found = FindWholeWords(expression, name);
        std::erase_if(found, [](const Occurrence& o) { return o.is_call; });
        if (found.empty()) continue;
        double value = 0.0;
        // The value is parsed only after a use was found, so a non-numeric value of an unused
        // variable causes no error.
        if (!ParseNumber(values[i], value)) {
            message = "Variable " + Trimmed(names[i]) + " has no numeric value.";
            return 0;
        }
        // With a = -1.5, "2*a+max(a)" becomes "2*(-1.5)+max((-1.5))".
        const std::string text = FormatExpressionValue(value);
        // Right to left, so the positions found stay valid.
        for (auto it = found.rbegin(); it != found.rend(); ++it) expression.replace(it->start, it->end - it->start, text);
    }
    return 1;
}

// On entry count is the capacity of the three output arrays; on return it is the number of entries
// filled. Titles are stored trimmed and in lower case, as FindWholeWords requires of the names it
// is given.
int CTranslate::TranslateZorbels(const std::string& expression, const std::string* reserved, int reserved_count,
                                 std::string* titles, int* indices, int* arg_counts, int& count,
                                 std::string& message) {
    const int capacity = count;
    count = 0;
    if (fun_container_ == nullptr) return 1;
    int total = 0;
    fun_container_->GetZorbelsInfo(&total);
    if (total <= 0) return 1;
    const auto n = static_cast<std::size_t>(total);
    std::vector<std::string> all_titles(n), argument_counts(n), executes(n), comments(n);
    fun_container_->GetZorbelsData(all_titles.data(), argument_counts.data(), executes.data(), comments.data());

    std::vector<std::string> reserved_names;
    for (int r = 0; r < reserved_count && reserved != nullptr; ++r) reserved_names.push_back(Lower(Trimmed(reserved[r])));

    for (std::size_t i = 0; i < n; ++i) {
        const std::string title = Lower(Trimmed(all_titles[i]));
        if (title.empty()) continue;
        if (std::find(reserved_names.begin(), reserved_names.end(), title) != reserved_names.end()) continue;
        const std::vector<Occurrence> found = FindWholeWords(expression, title);
        // One occurrence as a call is enough; a title that appears only without "(" is not listed.
        if (std::none_of(found.begin(), found.end(), [](const Occurrence& o) { return o.is_call; })) continue;
        int declared = -1;
        // An argument count that is not a whole number of at least 0, such as "n" or "2.5", leaves
        // -1, and the evaluating overload then accepts any number of arguments.
        if (double number = 0.0; ParseNumber(argument_counts[i], number) && number >= 0 && number == static_cast<int>(number))
            declared = static_cast<int>(number);
        // A later function of the same title redefines an earlier one.
        int slot = count;
        for (int k = 0; k < count; ++k) {
            if (titles[k] == title) slot = k;
        }
        if (slot == count) {
            // Only a new title needs room; a redefinition reuses its slot even when the arrays are
            // full. Count is reset so that the caller does not see a partial list.
            if (count >= capacity) {
                message = "Too many special functions in the expression.";
                count = 0;
                return 0;
            }
            ++count;
        }
        titles[slot] = title;
        // The index counts all functions of the container, skipped ones included, because
        // EvaluateSpecialFunction is later called with it.
        indices[slot] = static_cast<int>(i);
        arg_counts[slot] = declared;
    }
    return 1;
}

// Each pass replaces one call, and the loop ends when no listed call is left. If g(2) is 5,
// "f(g(2))+1" first becomes "f(5)+1", and then f is evaluated. After a failure the calls already
// evaluated remain replaced.
int CTranslate::TranslateZorbels(std::string& expression, const std::string* titles, const int* indices,
                                 const int* arg_counts, int count, std::string& message) {
    for (;;) {
        // The call that starts last contains no other call: evaluating it
        // first works from the innermost calls outwards.
        int which = -1;
        std::size_t start = 0;
        std::size_t name_end = 0;
        for (int k = 0; k < count; ++k) {
            // Positions are searched anew in every pass, since a replacement changes the length of
            // the text.
            for (const Occurrence& o : FindWholeWords(expression, titles[k])) {
                if (o.is_call && (which < 0 || o.start >= start)) {
                    which = k;
                    start = o.start;
                    name_end = o.end;
                }
            }
        }
        if (which < 0) return 1;

        const std::string& title = titles[which];
        // is_call guarantees that the next non-blank character is "(", which MatchingParenthesis
        // relies on.
        const std::size_t open = NonBlankFrom(expression, name_end);
        const std::size_t close = MatchingParenthesis(expression, open);
        if (close == std::string::npos) {
            message = "Missing \")\" in the call of " + title + ".";
            return 0;
        }
        const std::vector<std::string> texts = SplitArguments(expression.substr(open + 1, close - open - 1));
        const int given = static_cast<int>(texts.size());
        if (arg_counts[which] >= 0 && given != arg_counts[which]) {
            message = "Special function " + title + " needs " + std::to_string(arg_counts[which]) +
                      " argument(s); " + std::to_string(given) + " given.";
            return 0;
        }
        std::vector<double> arguments(texts.size());
        for (std::size_t a = 0; a < texts.size(); ++a) {
            int error = 0;
            std::string calc_message;
            // Each argument is calculated on its own into a span of one value. Only a positive
            // error code counts as failure.
            lorvex::UseCalc(texts[a], std::span<double>(&arguments[a], 1), {}, {}, error, calc_message);
            if (error > 0) {
                message = "Argument " + std::to_string(a + 1) + " of " + title + " was not evaluated: " + calc_message;
                return 0;
            }
        }
        if (fun_container_ == nullptr) {
            message = "No special functions are available.";
            return 0;
        }
        double result = 0.0;
        std::string error;
        if (fun_container_->EvaluateSpecialFunction(indices[which], arguments.data(), given, &result, error) == 0) {
            message = error.empty() ? "Special function " + title + " was not evaluated." : error;
            return 0;
        }
        // Infinity and NaN would be written as words, which are not numbers for the rest of the
        // expression.
        if (!std::isfinite(result)) {
            message = "Special function " + title + " gave no finite value.";
            return 0;
        }
        // The range covers the name, any blanks, and both parentheses.
        expression.replace(start, close + 1 - start, FormatExpressionValue(result));
    }
}

}  // namespace glemmar
