#pragma once
// CALC of the older engine: the shared calculator, with the older engine's
// texts for a wrong number of expressions and for unbalanced parentheses.

#include "calc/engine_calc.h"

#include <span>
#include <string_view>

namespace devuzu6 {

const zivazo::CalcTexts& older_calc_texts();

void CALC(std::string_view text, std::span<double> results);

}  // namespace devuzu6
