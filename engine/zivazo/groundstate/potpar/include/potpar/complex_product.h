#pragma once
// The complex product as the compiler writes it out, (x_r y_r - x_i y_i,
// x_r y_i + x_i y_r), without its check for a NaN result: the same
// roundings for finite values, in loops that run freely.

#include <complex>

namespace potpar {

// x y.
inline std::complex<double> product(const std::complex<double>& x, const std::complex<double>& y) {
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

// acc += x y.
inline void add_product(std::complex<double>& acc, const std::complex<double>& x, const std::complex<double>& y) {
    acc = std::complex<double>(acc.real() + (x.real() * y.real() - x.imag() * y.imag()),
                               acc.imag() + (x.real() * y.imag() + x.imag() * y.real()));
}

// Both parts of a complex number side by side; x y for a y known before a
// loop, given as yr = (y_r, y_r) and yi = (-y_i, y_i).
using ComplexPair = double __attribute__((vector_size(16)));

inline ComplexPair real_part_pair(const std::complex<double>& y) { return ComplexPair{y.real(), y.real()}; }
inline ComplexPair imaginary_part_pair(const std::complex<double>& y) { return ComplexPair{-y.imag(), y.imag()}; }

// conj(x) y = (x_r y_r + x_i y_i, x_r y_i - x_i y_r) with `times`, given yr =
// (y_r, -y_r) and yi = (y_i, y_i).
inline ComplexPair conj_real_part_pair(const std::complex<double>& y) { return ComplexPair{y.real(), -y.real()}; }
inline ComplexPair conj_imaginary_part_pair(const std::complex<double>& y) { return ComplexPair{y.imag(), y.imag()}; }

inline ComplexPair times(const std::complex<double>& x, ComplexPair yr, ComplexPair yi) {
    const ComplexPair v = ComplexPair{x.real(), x.imag()};
    const ComplexPair swapped = __builtin_shufflevector(v, v, 1, 0);
    return v * yr + swapped * yi;
}

inline std::complex<double> as_complex(ComplexPair p) { return {p[0], p[1]}; }

#if defined(__GNUC__) && defined(__x86_64__)
// Two complex numbers side by side on a 256-bit vector, for loops built for
// AVX; out = x y lane by lane with the operations of `times`, given yr =
// (y0_r, y0_r, y1_r, y1_r) and yi = (-y0_i, y0_i, -y1_i, y1_i).  The vectors
// go by reference: by value, how they pass would depend on whether the
// caller is built for AVX.
using WidePair = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void times(WidePair& out, const WidePair& x, const WidePair& yr, const WidePair& yi) {
    out = x * yr + __builtin_shufflevector(x, x, 1, 0, 3, 2) * yi;
}
#endif

}  // namespace potpar
