#pragma once
// Comparisons of the modulus of a complex value with a bound, deciding
// exactly as std::abs(z) <= t, std::abs(z) > t and std::isfinite(std::abs(z))
// do, but without the square root (a hypot call) where the components alone
// settle it: the modulus lies between the larger component m and sqrt(2) m,
// and std::abs, rounded faithfully, keeps within [m, 1.5 m].  A component
// that is not a number goes to std::abs itself.  The term evaluators make
// such tests on every coefficient of every term.

#include <cmath>
#include <complex>

namespace anatetra {

inline bool abs_at_most(std::complex<double> z, double t) {
    const double a = std::fabs(z.real()), b = std::fabs(z.imag());
    if (std::isnan(a) || std::isnan(b)) return std::abs(z) <= t;
    const double m = a > b ? a : b;
    if (m > t) return false;
    if (1.5 * m <= t) return true;
    return std::abs(z) <= t;
}

inline bool abs_above(std::complex<double> z, double t) {
    const double a = std::fabs(z.real()), b = std::fabs(z.imag());
    if (std::isnan(a) || std::isnan(b)) return std::abs(z) > t;
    const double m = a > b ? a : b;
    if (m > t) return true;
    if (1.5 * m <= t) return false;
    return std::abs(z) > t;
}

inline bool finite_modulus(std::complex<double> z) {
    const double a = std::fabs(z.real()), b = std::fabs(z.imag());
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    if ((a > b ? a : b) < 0x1p1022) return true;
    return std::isfinite(std::abs(z));
}

}  // namespace anatetra
