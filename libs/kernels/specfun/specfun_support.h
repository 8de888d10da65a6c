#pragma once
// Helpers shared by the special-function kernels; not part of the public API.

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

#include "kernels/specfun.h"

namespace kernels::specfun_detail {

// Integer powers by repeated multiplication: exponent 0 gives 1 even for a
// zero base, which std::pow of a complex value does not promise.
template <typename T>
T ipow(T base, int exponent) {
    T result(1);
    for (int k = 0; k < exponent; ++k) result *= base;
    return result;
}

template <typename T>
void require_size(std::span<T> data, std::size_t needed, const char* routine) {
    if (data.size() < needed)
        throw std::invalid_argument(std::string(routine) + ": table holds " + std::to_string(data.size()) +
                                    " elements, " + std::to_string(needed) + " needed");
}

// The cubic transformation T, filled once by LIB_SPH2CUB on first use.
const std::array<Complex, trans_table_size>& cubic_transform();

inline constexpr double pi = 3.141592653589793;

}  // namespace kernels::specfun_detail
