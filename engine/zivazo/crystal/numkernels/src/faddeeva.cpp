// The Faddeeva function w(z) = exp(-z^2) erfc(-i z), with each of its two
// parts accurate relative to itself, not only to |w|.  Near the real axis
// the real part (a Voigt profile) is exponentially small against the
// imaginary part, e.g. Re w(5 + 0i) = exp(-25) next to Im w = 0.115, and a
// method accurate to rounding in |w| alone leaves it without correct digits.
//
// In the first quadrant (the others follow by symmetry):
// - the strip 0 <= y < 1, x < 8: w = exp(-z^2) + (2i/sqrt(pi)) F(z), with
//   Dawson's integral F from its Taylor series (|z| < 1) or from Rybicki's
//   sampling sum.  Both parts of F carry their own digits, and on the real
//   axis Re w = exp(-x^2) comes out exactly.
// - y < 1, x >= 8: Laplace's continued fraction, whose truncation there
//   approximates (2i/sqrt(pi)) F(z); exp(-z^2) is added for the same reason.
// - y >= 1: the continued fraction alone, run deep enough for y (it
//   converges to w itself away from the real axis).
// The continued fraction is evaluated as sums of positive terms for the
// real part, which keeps its relative accuracy however small it is.
#include <cmath>

#include "numkernels/error_functions.h"

namespace numkernels {

namespace {

constexpr double two_over_sqrt_pi = 1.1283791670955126;
constexpr double one_over_sqrt_pi = 0.56418958354775629;

// F(z) = sum_j (-2)^j z^(2j+1) / (2j+1)!! for |z| < 1.
cplx dawson_series(cplx z) {
    const cplx z2 = z * z;
    cplx term = z;
    cplx sum = z;
    for (int j = 1; j < 60; ++j) {
        term *= -2.0 * z2 / static_cast<double>(2 * j + 1);
        sum += term;
        if (std::abs(term) < 1e-18 * std::abs(sum)) break;
    }
    return sum;
}

// Rybicki's formula F(z) = (1/sqrt(pi)) sum_{n odd} exp(-(z - n h)^2) / n,
// exact as h -> 0; with h = 0.2 its error is of order
// exp(-(pi / 2h)^2 + pi |y| / h) < 1e-20 for |y| < 1.  Samples further than
// 7 from x weigh less than exp(-49) and are left out.
cplx dawson_sampled(double x, double y) {
    constexpr double h = 0.2;
    constexpr double reach = 7.0;
    int first = static_cast<int>(std::floor((x - reach) / h));
    const int last = static_cast<int>(std::ceil((x + reach) / h));
    if (first % 2 == 0) ++first;  // odd n only
    const double grow = std::exp(y * y);
    double re = 0.0, im = 0.0;
    for (int n = first; n <= last; n += 2) {
        const double a = x - n * h;  // exp(-(a + i y)^2) = exp(y^2 - a^2) (cos 2ay - i sin 2ay)
        const double weight = grow * std::exp(-a * a) / n;
        re += weight * std::cos(2.0 * a * y);
        im -= weight * std::sin(2.0 * a * y);
    }
    return {one_over_sqrt_pi * re, one_over_sqrt_pi * im};
}

// Laplace's continued fraction (i/sqrt pi) / (z - (1/2) / (z - 1 / (z - ...)))
// from the given depth, for x >= 0, y >= 0.  r1 only ever adds positive
// terms, so the real part keeps its digits.
cplx continued_fraction(double x, double y, int depth) {
    double r1 = 0.0, r2 = 0.0;
    for (int n = depth; n >= 0; --n) {
        const double t1 = y + (n + 1) * r1;
        const double t2 = x - (n + 1) * r2;
        const double c = 0.5 / (t1 * t1 + t2 * t2);
        r1 = c * t1;
        r2 = c * t2;
    }
    return {two_over_sqrt_pi * r1, two_over_sqrt_pi * r2};
}

cplx first_quadrant(double x, double y) {
    const cplx z(x, y);
    if (std::isnan(x) || std::isnan(y)) return {std::nan(""), std::nan("")};
    if (x > 1e100 || y > 1e100) return cplx(0.0, one_over_sqrt_pi) / z;  // w ~ i / (sqrt(pi) z)
    if (y < 1.0 && x < 8.0) {
        const cplx f = std::abs(z) < 1.0 ? dawson_series(z) : dawson_sampled(x, y);
        const double e = std::exp(y * y - x * x);
        return {e * std::cos(2.0 * x * y) - two_over_sqrt_pi * f.imag(),
                -e * std::sin(2.0 * x * y) + two_over_sqrt_pi * f.real()};
    }
    if (y < 1.0) return continued_fraction(x, y, 16) + std::exp(-(z * z));
    // The truncation error falls like exp(-2 y sqrt(2 depth)).
    return continued_fraction(x, y, 12 + static_cast<int>(250.0 / (y * y)));
}

}  // namespace

cplx LIB_FADDEEVA(cplx arg) {
    const double x0 = arg.real();
    const double y0 = arg.imag();
    const double x = std::abs(x0);
    const double y = std::abs(y0);
    const cplx w = first_quadrant(x, y);
    if (y0 < 0.0) {
        // w(-z) = 2 exp(-z^2) - w(z), with w(-conj z) = conj w(z).
        const cplx zq(x, y);
        const cplx lower = 2.0 * std::exp(-(zq * zq)) - w;
        return x0 > 0.0 ? std::conj(lower) : lower;
    }
    return x0 < 0.0 ? std::conj(w) : w;
}

}  // namespace numkernels
