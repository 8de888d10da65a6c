#pragma once
// W = op(M) X for a square matrix M and a block of columns X through BLAS,
// as the plane-wave maps of the response passes are applied to a pair's
// bands.  A block product packs the whole of M at every call; with only a
// handful of columns (the filled bands of a pair) that packing costs about
// a third of the product, and matrix-vector products, which stream M as it
// lies, are faster.  Measured at 137 plane waves: with 5 columns they take
// 0.7 of the block product's time; from 8 columns on the transposed
// product gains nothing column by column.  The two ways differ in the
// order of their sums, so in the last bits.

#include <complex>

namespace numkernels {

// Below this many columns the product runs column by column.
inline constexpr int kColumnsForBlockProduct = 8;

// w = op(m) x: m is n x n, column-major; x and w hold ncol columns of n
// values one after the other; op is the transpose when `transposed`.
void square_product(bool transposed, int n, const std::complex<double>* m, const std::complex<double>* x,
                    std::complex<double>* w, int ncol);

}  // namespace numkernels
