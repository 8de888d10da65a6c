// The calculator's entry: comment, comma list, variables, one expression at a time.
#include "kernels/calculator.h"
#include "kernels/charconv.h"

#include <ostream>
#include <stdexcept>
#include <vector>

namespace kernels {

CalcStatus CALC(std::string& TEXT, std::span<double> results, std::span<const std::string> names,
                std::span<const double> values, const CalcOptions& options)
{
    if (TEXT.size() < CALC_MIN_MEMLEN) {
        // A guard against a wrong caller: the line is written, then the stop.
        kernel_output() << "<CALC> MEMLEN.LT.30 WILL NOT WORK!" << std::endl;
        throw KernelStop("");
    }
    if (names.size() != values.size())
        throw std::invalid_argument("CALC: " + std::to_string(names.size()) + " variable names but " +
                                    std::to_string(values.size()) + " values");

    if (const auto bang = TEXT.find('!'); bang != std::string::npos)
        TEXT.replace(bang, std::string::npos, TEXT.size() - bang, ' ');

    std::vector<std::size_t> commas;
    for (std::size_t i = 0; i < TEXT.size(); ++i)
        if (TEXT[i] == ',') commas.push_back(i);
    if (results.empty() || commas.size() != results.size() - 1) return CalcStatus::failure(CalcFault::comma_count);

    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::size_t begin = k == 0 ? 0 : commas[k - 1] + 1;
        const std::size_t end = k + 1 == results.size() ? TEXT.size() : commas[k];
        if (begin == end) return CalcStatus::failure(CalcFault::empty_expression);

        // The working text grows with every value put in for a variable.
        std::string work = TEXT.substr(begin, end - begin);
        for (std::size_t j = 0; j < names.size(); ++j) CALC_SUBST(work, names[j], values[j], true);

        const CalcStatus status = CALC_COMPILE(work, results[k], options);
        if (!status.ok()) return status;
    }
    return CalcStatus{};
}

}  // namespace kernels
