// One expression: cut into slots, then powers, functions and the remaining
// bracketed arithmetic, each step rewriting slots.
#include "calc_slots.h"
#include "kernels/charconv.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kernels {

namespace {

using calc_detail::begins_with;
using calc_detail::CALC_GROUP;
using calc_detail::CALC_MATCH;
using calc_detail::CALC_PACK;
using calc_detail::is_blank;
using calc_detail::read_slot;
using calc_detail::SlotList;

struct Function {
    std::string_view name;
    double (*apply)(double);
};

// In the order the function pass tests them.
const std::array<Function, 7> functions{{
    {"cos", [](double x) { return std::cos(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"cbrt", [](double x) { return std::cbrt(x); }},
}};

const Function* function_in(const std::string& slot)
{
    for (const Function& f : functions)
        if (slot == f.name) return &f;
    return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes n characters at i out of the text into slot i.
void take_token(std::string& text, SlotList& slots, std::size_t i, std::size_t n, std::string_view token)
{
    slots[i] = std::string(token);
    text.replace(i, n, n, ' ');
}

// A "+" or "-" stays in a number as the sign of its exponent (as in 2.5e-3 or
// 1.e+2); every other sign is an operator.  Positions here are 0-based.
bool is_exponent_sign(const std::string& text, std::size_t j)
{
    const std::size_t L = text.size();
    if (j < 2 || j + 2 > L) return false;
    const char letter = text[j - 1];
    const char before = text[j - 2];
    return (letter == 'd' || letter == 'e') && (is_digit(before) || before == '.') && is_digit(text[j + 1]);
}

CalcFault tokenize(std::string& text, SlotList& slots)
{
    const std::size_t L = text.size();

    // Constant and power.
    for (std::size_t i = 0; i + 1 < L; ++i) {
        if (text.compare(i, 2, "pi") == 0)
            take_token(text, slots, i, 2, CALC_PI_TEXT);
        else if (text.compare(i, 2, "**") == 0)
            take_token(text, slots, i, 2, "**");
        else if (text[i] == '^')
            take_token(text, slots, i, 1, "**");
    }
    if (L > 0 && text[L - 1] == '^') take_token(text, slots, L - 1, 1, "**");

    // Single-character operators and brackets.
    for (std::size_t i = 0; i < L; ++i) {
        const char c = text[i];
        if (c == '*' || c == '/' || c == '(' || c == ')') take_token(text, slots, i, 1, std::string_view(&c, 1));
    }

    // Signs.
    for (std::size_t i = 0; i < L; ++i) {
        const char c = text[i];
        if ((c == '+' || c == '-') && (i == 0 || !is_exponent_sign(text, i)))
            take_token(text, slots, i, 1, std::string_view(&c, 1));
    }

    // Functions, wherever their names stand.
    for (std::size_t i = 0; i < L; ++i) {
        for (const Function& f : functions) {
            if (f.name.size() != 3) continue;
            if (i + 3 <= L && text.compare(i, 3, f.name) == 0) take_token(text, slots, i, 3, f.name);
        }
        for (const Function& f : functions) {
            if (f.name.size() != 4) continue;
            if (i + 4 <= L && text.compare(i, 4, f.name) == 0) take_token(text, slots, i, 4, f.name);
        }
    }

    // Numbers: every remaining run of non-blank characters.
    for (std::size_t i = 0; i < L; ++i) {
        if (text[i] == ' ') continue;
        std::size_t end = i;
        while (end < L && text[end] != ' ') ++end;
        const std::size_t length = end - i;
        if (length > CALC_SLOT_WIDTH) return CalcFault::number_too_long;
        double value = 0.0;
        if (!calc_read_real(std::string_view(text).substr(i, length), value)) return CalcFault::not_a_number;
        take_token(text, slots, i, length, calc_write_real(value));
        i = end;
    }
    return CalcFault::none;
}

// Reads a power's operand from a slot.  An empty slot (the exponent of a power
// at the end, the base of the second power of a chain) is not a number to the
// engine; the library reports the missing exponent and reads a missing base as
// 0, so that a chain still ends with two values left.
CalcFault read_power_operand(const SlotList& slots, std::size_t index, bool exponent,
                             const CalcOptions& options, double& value)
{
    const bool empty = index >= slots.size() || is_blank(slots[index]);
    if (empty && !options.empty_power_operand_is_not_a_number) {
        if (exponent) return CalcFault::power_without_exponent;
        value = 0.0;
        return CalcFault::none;
    }
    return read_slot(slots, index, value);
}

void blank_slot(SlotList& slots, std::size_t index)
{
    if (index < slots.size()) slots[index].clear();
}

// The powers among slots first..last, left to right.  Base and exponent are
// each a single number or a bracketed group.
CalcFault power_pass(SlotList& slots, std::size_t first, std::size_t last, const CalcOptions& options)
{
    for (std::size_t i = first; i <= last && i < slots.size(); ++i) {
        if (slots[i] != "**") continue;
        if (i == first) return CalcFault::power_first;

        // Exponent.
        const std::size_t e = i + 1;
        const bool exponent_in_range = e <= last;
        if (exponent_in_range && begins_with(slots[e], '(')) {
            std::size_t close = 0;
            if (const CalcFault f = CALC_MATCH(slots, e, close); f != CalcFault::none) return f;
            // Powers inside the exponent's brackets come first; the group's
            // flat arithmetic would otherwise take their "**" for a product.
            if (e + 1 < close) {
                const std::size_t inner_last = close < slots.size() ? close - 1 : slots.size() - 1;
                if (const CalcFault f = power_pass(slots, e + 1, inner_last, options); f != CalcFault::none)
                    return f;
            }
            if (const CalcFault f = CALC_GROUP(slots, e, close); f != CalcFault::none) return f;
        }
        double exponent = 0.0;
        const std::size_t exponent_slot = exponent_in_range ? e : slots.size();
        if (const CalcFault f = read_power_operand(slots, exponent_slot, true, options, exponent);
            f != CalcFault::none)
            return f;
        blank_slot(slots, e);

        // Base.
        double base = 0.0;
        std::size_t base_slot = i - 1;
        if (begins_with(slots[i - 1], ')')) {
            int depth = 0;
            bool found = false;
            for (std::size_t k = i; k-- > first;) {
                if (begins_with(slots[k], ')')) ++depth;
                if (begins_with(slots[k], '(')) --depth;
                if (depth == 0) {
                    base_slot = k;
                    found = true;
                    break;
                }
            }
            if (!found) return CalcFault::group_brackets;
            if (const CalcFault f = CALC_GROUP(slots, base_slot, i - 1); f != CalcFault::none) return f;
        }
        if (const CalcFault f = read_power_operand(slots, base_slot, false, options, base); f != CalcFault::none)
            return f;
        blank_slot(slots, base_slot);

        slots[i] = calc_write_real(std::pow(base, exponent));
    }
    return CalcFault::none;
}

CalcFault function_pass(SlotList& slots, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Function* f = function_in(slots[i]);
        if (f == nullptr) continue;
        std::size_t close = 0;
        if (const CalcFault fault = CALC_MATCH(slots, i + 1, close); fault != CalcFault::none) return fault;
        if (const CalcFault fault = CALC_GROUP(slots, i + 1, close); fault != CalcFault::none) return fault;
        double argument = 0.0;
        if (const CalcFault fault = read_slot(slots, i + 1, argument); fault != CalcFault::none) return fault;
        // No domain check: an infinity or not-a-number passes on as text.
        slots[i] = calc_write_real(f->apply(argument));
        slots[i + 1].clear();
    }
    return CalcFault::none;
}

CalcFault compile(std::string_view expression, double& result, const CalcOptions& options)
{
    std::string text(expression);
    LOWER_CASE(text, static_cast<int>(text.size()));
    std::size_t opening = 0;
    std::size_t closing = 0;
    std::size_t deepest = 0;
    for (const char c : text) {
        if (c == '(') ++opening;
        if (c == ')') ++closing;
        if (opening > closing) deepest = std::max(deepest, opening - closing);
    }
    if (opening != closing) return CalcFault::parenthesis_count;
    // The power pass descends into bracketed exponents one call per level;
    // a bound on the nesting bounds that depth.
    if (deepest > CALC_MAX_NESTING) return CalcFault::nesting_too_deep;

    SlotList slots(std::max<std::size_t>(text.size(), 1));
    if (const CalcFault f = tokenize(text, slots); f != CalcFault::none) return f;

    std::size_t count = CALC_PACK(slots);
    if (count > 0) {
        if (const CalcFault f = power_pass(slots, 0, count - 1, options); f != CalcFault::none) return f;
    }
    count = CALC_PACK(slots);
    if (const CalcFault f = function_pass(slots, count); f != CalcFault::none) return f;
    count = CALC_PACK(slots);
    if (count == 0) return CalcFault::wrong_computation;  // nothing left to evaluate
    if (const CalcFault f = CALC_GROUP(slots, 0, count - 1); f != CalcFault::none) return f;
    return read_slot(slots, 0, result);
}

}  // namespace

CalcStatus CALC_COMPILE(std::string_view expression, double& result, const CalcOptions& options)
{
    double value = 0.0;
    const CalcFault fault = compile(expression, value, options);
    if (fault != CalcFault::none) return CalcStatus::failure(fault);
    result = value;
    return CalcStatus{};
}

}  // namespace kernels
