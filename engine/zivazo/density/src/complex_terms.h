#pragma once
// The complex products of the multipole sums, written out as the complex
// operators round them for finite values (re = ac − bd, im = ad + bc), so
// that the sums keep their bits; without the operators' check for a NaN
// result, which the callers make once for the whole result.

#include <algorithm>
#include <cmath>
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

// The waves G and −G of a real function f, f(−G) = f(G)*, summed with one
// factor each: x + (−1)^l x* is 2 Re x for even l and 2i Im x for odd l.
// Returns c times it for a complex c.
inline std::complex<double> pair_term(std::complex<double> c, std::complex<double> x, int l) {
    if (l % 2 == 0) {
        const double v = 2.0 * x.real();
        return {c.real() * v, c.imag() * v};
    }
    const double v = 2.0 * x.imag();
    return {-c.imag() * v, c.real() * v};
}

// The largest |f(G)| of a field over the waves, the scale of its rounding.
template <class Field>
double largest_value(const Field& f, int nplw, int s, int b) {
    double m = 0.0;
    for (int g = 0; g <= nplw; ++g) m = std::max(m, std::abs(f(g, s, b)));
    return m;
}

// f(h) = f(g)* to rounding of the field's scale.
inline bool conjugates(std::complex<double> fg, std::complex<double> fh, double scale) {
    return std::abs(fh - std::conj(fg)) <= 1e-13 * scale;
}

}  // namespace density
