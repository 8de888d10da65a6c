// Evaluation of user expressions through the calculator.
#include "lorvex/expression.h"

#include "kernels/calculator.h"

#include <vector>

namespace lorvex {

void UseCalc(const std::string& expression, std::span<double> results, std::span<const std::string> names,
             std::span<const double> values, int& error, std::string& message)
{
    // The calculator works on a text of at least 30 characters and on
    // 30-character names.
    std::string text = expression;
    if (text.size() < kernels::CALC_MIN_MEMLEN) text.resize(kernels::CALC_MIN_MEMLEN, ' ');
    std::vector<std::string> fixed_names;
    fixed_names.reserve(names.size());
    for (const std::string& name : names) {
        std::string fixed = name.substr(0, kernels::CALC_NAME_WIDTH);
        fixed.resize(kernels::CALC_NAME_WIDTH, ' ');
        fixed_names.push_back(std::move(fixed));
    }

    const kernels::CalcStatus status = kernels::CALC(text, results, fixed_names, values);
    error = status.code;
    message.clear();
    if (status.code > 0) {
        message = status.message;
        message.erase(message.find_last_not_of(' ') + 1);
    }
}

}  // namespace lorvex
