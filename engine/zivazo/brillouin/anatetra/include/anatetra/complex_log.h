#pragma once
// The principal complex logarithm, as std::log of a complex value (the same
// branch cut, the sign of a zero imaginary part choosing its side), to a
// few units of the last place, without the library's exact summation near
// |z| = 1: there ln|z| = log1p(x^2 + y^2 - 1)/2, the squares and their sum
// split exactly (fma, two-sum), so the small difference keeps its own
// relative accuracy.  The
// analytic tetrahedron integrals take most of their time in logarithms of
// values near the unit circle (their arguments are normalised), where the
// library call sorts its partial products.

#include <cmath>
#include <complex>

namespace anatetra {

inline std::complex<double> complex_log(std::complex<double> z) {
    const double x = z.real(), y = z.imag();
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double a = ax > ay ? ax : ay, b = ax > ay ? ay : ax;
    if (!(a > 0.0) || !std::isfinite(a)) return std::log(z);
    double re;
    const double hx = x * x, hy = y * y, s = hx + hy;
    if (s >= 0.5 && s <= 2.0) {
        // x^2 + y^2 - 1 from the exact parts of the squares (fma) and of
        // their sum (two-sum); s - 1 is exact for s in [0.5, 2].
        const double lx = std::fma(x, x, -hx), ly = std::fma(y, y, -hy);
        const double bv = s - hx, e = (hx - (s - bv)) + (hy - bv);
        re = 0.5 * std::log1p((s - 1.0) + (e + (lx + ly)));
    } else {
        const double r = b / a;
        re = std::log(a) + 0.5 * std::log1p(r * r);
    }
    return {re, std::atan2(y, x)};
}

}  // namespace anatetra
