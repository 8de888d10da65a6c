#pragma once
// A real value with its first derivatives with respect to two levels L and P
// and the mixed second derivative (hyper-dual numbers).  The cuts of a
// tetrahedron are written once, generic in their number type, and carry
// these derivatives exactly when asked to.

#include <cmath>

namespace tetrahedra::detail {

struct HyperDual {
    double v = 0.0, l = 0.0, p = 0.0, lp = 0.0;
    HyperDual() = default;
    HyperDual(double value) : v(value) {}
    HyperDual(double value, double dl, double dp, double dlp = 0.0) : v(value), l(dl), p(dp), lp(dlp) {}
};

inline HyperDual operator+(const HyperDual& a, const HyperDual& b) { return {a.v + b.v, a.l + b.l, a.p + b.p, a.lp + b.lp}; }
inline HyperDual operator-(const HyperDual& a, const HyperDual& b) { return {a.v - b.v, a.l - b.l, a.p - b.p, a.lp - b.lp}; }
inline HyperDual operator-(const HyperDual& a) { return {-a.v, -a.l, -a.p, -a.lp}; }
inline HyperDual operator*(const HyperDual& a, const HyperDual& b) {
    return {a.v * b.v, a.l * b.v + a.v * b.l, a.p * b.v + a.v * b.p, a.lp * b.v + a.l * b.p + a.p * b.l + a.v * b.lp};
}
inline HyperDual reciprocal(const HyperDual& b) {
    const double r = 1.0 / b.v;
    // d(1/b) = -b'/b^2, d2(1/b)/dLdP = 2 b_l b_p / b^3 - b_lp / b^2
    return {r, -b.l * r * r, -b.p * r * r, 2.0 * b.l * b.p * r * r * r - b.lp * r * r};
}
inline HyperDual operator/(const HyperDual& a, const HyperDual& b) { return a * reciprocal(b); }
inline HyperDual& operator+=(HyperDual& a, const HyperDual& b) { return a = a + b; }

inline double value(double a) { return a; }
inline double value(const HyperDual& a) { return a.v; }

}  // namespace tetrahedra::detail
