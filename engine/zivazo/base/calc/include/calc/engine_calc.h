#pragma once
// The engine's expression evaluator: numeric input values may be
// expressions.  The grammar and evaluation are the shared calculator's; the
// engine has no error code: every error ends the run with its message.

#include <span>
#include <string>
#include <string_view>

namespace zivazo {

// Texts of the stops whose wording differs between the engines.
struct CalcTexts {
    // A number of expressions other than the one asked for.
    std::string_view comma_count = "<CALC>:: # of \",\" mismatch in the expression";
    // Unbalanced parentheses: the text is printed first and the stop text
    // is blank, instead of the text being the stop text.
    bool print_parenthesis_mismatch = false;
    // Where in its file the expression stands ("Section <TRAN> of cu.str,
    // record 2 after the header: ..."), printed after the expression on a
    // stop; empty when the caller has no more than the file.
    std::string_view place{};
};

// CALC: the keyword value `text` (80 characters by convention; a comment from
// "!" on is ignored) as a comma-separated list of results.size() expressions.
void CALC(std::string_view text, std::span<double> results, const CalcTexts& texts = CalcTexts{});

// LIB_CALC: one expression with named parameters (hopping expressions of the
// tight-binding Hamiltonian).  Each parameter is replaced, as a whole name
// only, by its value; names[j] holds its first lengths[j] characters.
double LIB_CALC(std::string_view expression, std::span<const std::string> names,
                std::span<const int> lengths, std::span<const double> values);
double LIB_CALC(std::string_view expression, std::span<const std::string> names,
                std::span<const double> values);

}  // namespace zivazo
