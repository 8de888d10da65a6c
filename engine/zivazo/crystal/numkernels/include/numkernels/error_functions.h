#pragma once
// The engine's own error functions: the complex error function (Faddeeva
// function) and erf, erfc and the normal distribution of a real argument.
// None of them keeps state.

#include <complex>

namespace numkernels {

using cplx = std::complex<double>;

// w(z) = exp(-z^2) erfc(-i z) for any complex z, computed in the first
// quadrant and mapped onto the others.  In the upper half-plane the real and
// the imaginary part are each accurate to about 1e-14 relative to themselves
// (absolute where they underflow), also next to the real axis where Re w is
// exponentially small against |w|.  In the lower half-plane w(z) =
// 2 exp(-z^2) - w(-z) carries the conditioning of that difference.
cplx LIB_FADDEEVA(cplx arg);

// erf(x), erfc(x) and (1 + erf(x / sqrt 2)) / 2 by Cody's rational
// Chebyshev approximations (breaks at |t| = 0.47, 4 and 26).
double LIB_ERF(double x);
double LIB_ERFC(double x);
double LIB_NORMDIST(double x);

}  // namespace numkernels
