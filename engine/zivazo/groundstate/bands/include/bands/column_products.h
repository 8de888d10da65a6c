#pragma once
// Wide products of gathered columns into a kept sum: the columns of many
// k-points' states, multiplied a batch at a time, in a split of the result
// that is fixed whatever the number of threads (how a product is split
// decides the library's roundings).

#include <complex>
#include <cstddef>

namespace bands {

using cplx = std::complex<double>;

// The blocks of columns of a product of order n: 16, or fewer where a
// block would be narrower than `narrowest` columns (the library's kernels
// lose their speed on a few columns).  Fixed by the order alone.
int column_blocks(std::size_t n, std::size_t narrowest);

// D = alpha A A^H + (accumulate ? D : 0) on the upper triangle of the n x n
// D (column-major), A the n x count columns; `blocks` blocks of columns of
// about equal parts of the triangle go side by side.  Elements below the
// diagonal within a block's rows are written too and are not meaningful.
void add_upper_products(const cplx* a, std::size_t n, int count, cplx alpha, bool accumulate, cplx* d, int blocks);

// D = A B^T + (accumulate ? D : 0), the n x n D, A and B the n x count
// columns, in `blocks` blocks of columns side by side.
void add_pair_products(const cplx* a, const cplx* b, std::size_t n, int count, bool accumulate, cplx* d, int blocks);

}  // namespace bands
