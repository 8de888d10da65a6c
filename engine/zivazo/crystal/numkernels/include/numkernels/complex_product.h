#pragma once
// The product of two complex numbers written out for the innermost loops of
// the band sums: real part a c - b d, imaginary part a d + b c, the very
// operations and roundings of std::complex's operator* (the build keeps
// floating-point contraction off).  The operator also recovers infinite
// parts when both parts of its result come out NaN; that test on every
// product keeps the compiler from streaming the loops.  For finite
// operands the two give the same bits.

#include <complex>

namespace numkernels {

inline std::complex<double> times(std::complex<double> x, std::complex<double> y) {
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

}  // namespace numkernels
