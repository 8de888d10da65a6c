#pragma once
// A diagonal block of a column-major n x n matrix, addressed from 0 within
// the block: the solvers treat each block as a problem of its own.

#include <complex>
#include <cstddef>
#include <span>

namespace numlib {

struct BlockView {
    std::span<std::complex<double>> a;
    std::size_t n;       // order of the whole matrix
    std::size_t offset;  // first row and column of the block
    std::complex<double>& operator()(std::size_t i, std::size_t j) const {
        return a[offset + i + (offset + j) * n];
    }
};

}  // namespace numlib
