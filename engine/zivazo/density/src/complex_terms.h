#pragma once
// The complex products of the multipole sums, written out as the complex
// operators round them for finite values (re = ac − bd, im = ad + bc), so
// that the sums keep their bits; without the operators' check for a NaN
// result, which the callers make once for the whole result.

#include <complex>

namespace density {

// One allowed component of an atom: its l, its packed index and its
// harmonic slot in the moment tables.
struct UsedComponent {
    int l, c, slot;
};

inline std::complex<double> times(std::complex<double> x, std::complex<double> y) {
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

}  // namespace density
