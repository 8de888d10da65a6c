/*
 * Turns keyword text into finite doubles. Both entry points prepare a string and hand it to
 * compile, the one place that calls the shared calculator: CALC blanks the comment and splits at
 * commas, LIB_CALC first writes the parameter values into the text. Calculator faults go through
 * stop_for, which names the expression before it ends the run, while compile itself stops on a
 * result that is not finite. Lists of unequal size given to LIB_CALC are a caller's error and
 * throw instead.
 */
#include "calc/engine_calc.h"

#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "keyinput/records.h"
#include "kernels/calculator.h"
#include "kernels/charconv.h"
#include "numtext/numtext.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace zivazo {

namespace {

const kernels::CalcOptions kEngineRules{true};

// The engine's stop text for each calculator fault; empty for the faults
// that print "<CALC>:: Syntax error" and stop with a blank message.
std::string_view stop_text(kernels::CalcFault fault) {
    using F = kernels::CalcFault;
    switch (fault) {
        case F::comma_count: return "<CALC>:: # of \",\" mismatch in the expression";
        case F::empty_expression: return "<CALC>:: Wrong syntax in STRING";
        case F::parenthesis_count: return "<CALC>:: Paranthesises mismatch";
        case F::number_too_long: return "<CALC>:: Too many numbers in the expression";
        case F::power_first: return "<CALC>:: Syntax error in power";
        case F::function_argument: return "<CALC>:: Wrong function argument";
        case F::division_first: return "<CALCEXP>:: Error in division 1";
        case F::division_last: return "<CALCEXP>:: Error in division 2";
        case F::division_by_zero: return "<CALCEXP>:: Division to zero";
        case F::multiplication_first: return "<CALCEXP>:: Error in multiplication 1";
        case F::multiplication_last: return "<CALCEXP>:: Error in multiplication 2";
        case F::subtraction_last: return "<CALCEXP>:: Error in subtraction 2";
        case F::summation_last: return "<CALCEXP>:: Error in summation 2";
        case F::wrong_computation: return "<CALCEXP>:: Wrong computation";
        case F::nesting_too_deep: return "<CALC>:: Brackets nested deeper than 256 levels";
        case F::group_brackets:
        case F::not_a_number:
        case F::power_without_exponent:
        case F::none:
            break;
    }
    // A fault without a case of its own also ends up here and gets the general syntax error stop.
    return {};
}

// The expression and the file it came from, before the calculator's own
// message: that message alone names neither.
void name_expression(std::string_view expression, std::string_view expected, std::string_view place) {
    const std::string file = current_input_file();
    engine::write_line(" The expression \"" + trimmed(expression) + "\"" +
                       (file == "input FILE" ? std::string() : " in " + file) + " cannot be evaluated: " +
                       std::string(expected) + ".");
    if (!place.empty()) engine::write_line(" " + std::string(place));
}

[[noreturn]] void stop_for(kernels::CalcFault fault, std::string_view expression, const CalcTexts& texts = CalcTexts{},
                           std::string_view expected = "check its numbers, operators and brackets") {
    name_expression(expression, expected, texts.place);
    // This fault is taken before stop_text is asked, because its wording belongs to the caller's
    // texts. The function cannot return, so each TERMINATE below has to end the run.
    if (fault == kernels::CalcFault::comma_count) engine::TERMINATE(texts.comma_count);
    auto text = stop_text(fault);
    if (fault == kernels::CalcFault::parenthesis_count && texts.print_parenthesis_mismatch) {
        engine::write_line(text);
        engine::TERMINATE(" ");
    }
    if (!text.empty()) engine::TERMINATE(text);
    engine::write_line("<CALC>:: Syntax error");
    engine::TERMINATE(" ");
}

double compile(std::string_view expression, const CalcTexts& texts = CalcTexts{}) {
    double result = 0.0;
    auto status = kernels::CALC_COMPILE(expression, result, kEngineRules);
    // The fault is checked before the value, since result means something only after a successful
    // evaluation. Only the end result is then tested for being finite, not the steps towards it.
    if (!status.ok()) stop_for(status.fault, expression, texts);
    // The calculator passes NaN and infinity on ("nan", "sqrt(-1)",
    // "1e308*10"); no setting can take them, and the rewrite would keep them
    // in the file, so a value given as an expression is refused as a plain
    // real key's value is.
    if (!std::isfinite(result)) {
        const std::string value =
            "The value " + trimmed(std::string(expression)) + " in " + current_input_file() + " is not a finite number.";
        if (texts.place.empty()) engine::stop_in("CALC", {value, "Correct the value in the file."});
        engine::stop_in("CALC", {value, texts.place, "Correct the value in the file."});
    }
    return result;
}

// The 23-character text a parameter's value takes in the expression.
std::string parameter_text(double value) {
    const std::string digits = RELE_TO_CHAR(value, 1e-14);
    // A negative value needs its brackets: 2*t with t = -3 becomes 2*(-3), whereas the calculator
    // rejects 2*-3. The blanks around other values are taken out again by LIB_CALC.
    return REL_CUT(value, 1e-14) < 0.0 ? "(" + digits + ")" : " " + digits + " ";
}

}  // namespace

void CALC(std::string_view text_in, std::span<double> results, const CalcTexts& texts) {
    std::string text(text_in);
    // The comment is blanked before the commas are looked for, so "1.0 ! a, b" counts as one
    // value.
    if (auto bang = text.find('!'); bang != std::string::npos)
        std::fill(text.begin() + static_cast<long>(bang), text.end(), ' ');
    std::vector<std::size_t> commas;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == ',') commas.push_back(k);
    // A comma inside brackets separates like any other. An empty results span always stops here,
    // because even a text without commas counts as one value.
    if (commas.size() + 1 != results.size())
        stop_for(kernels::CalcFault::comma_count, text, texts,
                 std::to_string(results.size()) + " values separated by commas are expected, " +
                     std::to_string(commas.size() + 1) + " found");
    std::size_t start = 0;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::size_t end = k < commas.size() ? commas[k] : text.size();
        // Only a piece of no length at all is caught here: in "1,,2" the second piece starts and
        // ends at position 2. A piece made of blanks goes on to the calculator. Empty text asked
        // for one value stops here too.
        if (end == start)
            stop_for(kernels::CalcFault::empty_expression, text, texts, "a value between two commas is missing");
        results[k] = compile(std::string_view(text).substr(start, end - start), texts);
        start = end + 1;
    }
}

double LIB_CALC(std::string_view expression, std::span<const std::string> names,
                std::span<const int> lengths, std::span<const double> values) {
    // Wrong list sizes are a mistake in the calling code and not in the input file, hence an
    // exception and no stop text.
    if (names.size() != lengths.size() || names.size() != values.size())
        throw std::invalid_argument("LIB_CALC: names, lengths and values differ in number");
    const std::string squeezed = without_blanks(expression);

    std::vector<std::string> keys;
    for (std::size_t j = 0; j < names.size(); ++j) {
        // lengths[j] must leave out the padding of a fixed-width name: the expression has no
        // blanks left, so a key with one in it would never match. A negative length counts as 0,
        // and the empty key it gives is skipped below.
        const auto n = static_cast<std::size_t>(std::max(lengths[j], 0));
        keys.push_back(names[j].substr(0, std::min(n, names[j].size())));
    }
    // A parameter is replaced only where it stands as a whole name, so "t"
    // does not rewrite "tan" or "t1".
    std::string out;
    for (std::size_t p = 0; p < squeezed.size();) {
        bool replaced = false;
        for (std::size_t j = 0; j < keys.size() && !replaced; ++j) {
            const auto& key = keys[j];
            if (key.empty() || squeezed.compare(p, key.size(), key) != 0) continue;
            // In "t1*10+t" the key "t" fits the first character but is refused as part of a longer
            // name, and the search goes on to "t1". When a name is listed twice, the first entry
            // wins.
            if (!kernels::calc_whole_name_at(squeezed, p, key.size())) continue;
            // The value goes to out while the scan continues in squeezed, so the characters of a
            // substituted number are never searched for parameter names.
            out += parameter_text(values[j]);
            p += key.size();
            replaced = true;
        }
        if (!replaced) out += squeezed[p++];
    }
    out = without_blanks(out);
    // Neighbouring signs are folded into one, as the calculator is not given two in a row: with t
    // = 1.5, "t--t" turns into 1.5 +1.5 and gives 3. Such pairs come from the expression itself,
    // because a negative value stands in brackets. The blanks from the substitution have to be
    // gone first, or the signs would not be neighbours.
    for (std::size_t k = 0; k + 1 < out.size(); ++k) {
        char& a = out[k];
        char& b = out[k + 1];
        if (a == '+' && (b == '-' || b == '+')) {
            a = ' ';
        } else if (a == '-' && b == '+') {
            b = ' ';
        } else if (a == '-' && b == '-') {
            a = ' ';
            b = '+';
        }
    }
    out = without_blanks(out);
    // Reached with nothing left only when the expression was empty or all blanks.
    if (out.empty()) engine::TERMINATE("<LIB_CALC> :: Zero lenght in the expression!");
    return compile(out);
}

double LIB_CALC(std::string_view expression, std::span<const std::string> names,
                std::span<const double> values) {
    std::vector<int> lengths;
    // The full size of each name is taken, so names passed this way must not be padded.
    for (const auto& name : names) lengths.push_back(static_cast<int>(name.size()));
    return LIB_CALC(expression, names, lengths, values);
}

}  // namespace zivazo
