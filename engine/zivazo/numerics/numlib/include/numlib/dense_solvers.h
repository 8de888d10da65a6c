#pragma once
// Gaussian elimination for systems of a few unknowns, and a determinant.
// Matrices are column-major, indices from 1.

#include <complex>
#include <span>

namespace numlib {

// Solves A x = b in place (b becomes x; A is overwritten).  ks = 0 solved,
// 1 singular (a pivot column is zero below the diagonal).  The engine's
// unused repeat of the order is left out.
void LIB_SIMQ(std::span<double> a, std::span<double> b, int n, int& ks);
void LIB_CSIMQ(std::span<std::complex<double>> a, std::span<std::complex<double>> b, int n,
               int& ks);

// det A by elimination with column pivoting along each row (A overwritten);
// a singular matrix gives 0, an order below 1 the empty product 1.
void LIB_DET(std::span<double> a, int lda, int n, double& det);

}  // namespace numlib
