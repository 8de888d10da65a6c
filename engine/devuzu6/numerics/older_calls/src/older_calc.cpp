/*
 * Runs the shared calculator with its own mismatch text, built once and passed by reference on
 * every call.
 */
#include "older_calls/older_calc.h"

namespace devuzu6 {

const zivazo::CalcTexts& older_calc_texts() {
    static const zivazo::CalcTexts texts{"<CALC>:: # of \",\" mismatch in the   expression translated", true};
    return texts;
}

void CALC(std::string_view text, std::span<double> results) { zivazo::CALC(text, results, older_calc_texts()); }

}  // namespace devuzu6
