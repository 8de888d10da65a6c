#pragma once
// Dense inversion of a general complex matrix, the engine's only one.
// Matrices are column by column with an explicit leading dimension; element
// (i, k), counted from 1, sits at a[(i - 1) + (k - 1) * lda].

#include <complex>
#include <span>

namespace numlib {

using cplx = std::complex<double>;

// A pivot record holds j * 4096 + p, so the factorised orders stop at 4095.
inline constexpr int kCfinvMaxOrder = 4095;

// A := A^-1 in place.  info: 0 done; 1 order out of range (n < 1, n > lda,
// n > 4095, or storage too small for it), A untouched; -1 singular, A
// untouched for n <= 3 and partly factorised above.  Never stops the run.
// ipiv needs n entries and holds the interchange records afterwards (n >= 4).
void LIB_CFINV(int n, std::span<cplx> a, int lda, std::span<int> ipiv, int& info);

// Crout factorisation P A = L U (L with general diagonal, U unit upper) kept
// in A with 1/L(j,j) on the diagonal; det = det A, with iexp = +1 / -1 when
// the running product over- / underflowed (det is then 0).  info -1: singular.
// An order out of range stops the run with "ERROR IN SUBROUTINE LIB_CFACT"
// (a kernels::KernelStop, which the engine ends through its orderly stop).
void LIB_CFACT(int n, std::span<cplx> a, int lda, std::span<int> ipiv, int& info, cplx& det,
               int& iexp);

// Turns the factorised form of LIB_CFACT into the inverse.  An order out of
// range stops the run with "ERROR IN SUBROUTINE LIB_CFINV".
void LIB_CFACTINV(int n, std::span<cplx> a, int lda, std::span<const int> ipiv);

}  // namespace numlib
