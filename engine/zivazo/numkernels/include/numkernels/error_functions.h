#pragma once
// The engine's own error functions: the complex error function (Faddeeva
// function) and erf, erfc and the normal distribution of a real argument.
// None of them keeps state.

#include <complex>

namespace numkernels {

using cplx = std::complex<double>;

// w(z) = exp(-z^2) erfc(-i z) for any complex z, by Gautschi's algorithm in
// the first quadrant mapped onto the others (accurate to about 1e-9 relative
// or better everywhere).
cplx LIB_FADDEEVA(cplx arg);

// erf(x), erfc(x) and (1 + erf(x / sqrt 2)) / 2 by Cody's rational
// Chebyshev approximations (breaks at |t| = 0.47, 4 and 26).
double LIB_ERF(double x);
double LIB_ERFC(double x);
double LIB_NORMDIST(double x);

}  // namespace numkernels
