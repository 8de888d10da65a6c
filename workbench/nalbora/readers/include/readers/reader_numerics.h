// The complex matrix inversion and the running integral that the optics
// reader uses.  Neither stops the program: the inversion returns a status.
#pragma once

#include <complex>
#include <span>

namespace nalbora::readers {

using cplx = std::complex<double>;

// A := A^-1 (n x n, column by column, leading dimension lda); info 0 done, 1
// bad dimensions (A untouched), -1 singular.  The shared kernels' inversion.
void VIZ_CFINV(int n, std::span<cplx> a, int lda, std::span<int> ipiv, int& info);

// Y(k) = the integral of F from the first point to point k on a mesh of
// step h (odd N: Simpson's rule at the odd points, the four-point rule's
// share at the even ones).  An even N leaves Y(N) unwritten.
void VIZ_CQD(double h, std::span<const cplx> f, std::span<cplx> y, int n);

}  // namespace nalbora::readers
