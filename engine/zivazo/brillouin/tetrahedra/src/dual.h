#pragma once
// A complex value with its derivative with respect to one complex variable
// (forward-mode differentiation).  The resolvent kernels evaluate their
// closed forms once with plain complex numbers (weights) and once with these
// (weights and z-derivatives): the same formulas, branch choices and series
// lengths, differentiated exactly.

#include <complex>

namespace tetrahedra::detail {

using cplx = std::complex<double>;

struct Dual {
    cplx v{}, d{};
    Dual() = default;
    Dual(cplx value, cplx derivative = 0.0) : v(value), d(derivative) {}
    Dual(double value) : v(value), d(0.0) {}
};

inline Dual operator+(const Dual& a, const Dual& b) { return {a.v + b.v, a.d + b.d}; }
inline Dual operator-(const Dual& a, const Dual& b) { return {a.v - b.v, a.d - b.d}; }
inline Dual operator-(const Dual& a) { return {-a.v, -a.d}; }
inline Dual operator*(const Dual& a, const Dual& b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
inline Dual operator/(const Dual& a, const Dual& b) { return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)}; }
inline Dual& operator+=(Dual& a, const Dual& b) { return a = a + b; }
inline Dual& operator-=(Dual& a, const Dual& b) { return a = a - b; }
inline Dual& operator*=(Dual& a, const Dual& b) { return a = a * b; }
inline Dual operator*(double s, const Dual& a) { return {s * a.v, s * a.d}; }
inline Dual operator*(const Dual& a, double s) { return {s * a.v, s * a.d}; }
inline Dual operator/(const Dual& a, double s) { return {a.v / s, a.d / s}; }
inline Dual operator+(const Dual& a, double s) { return {a.v + s, a.d}; }
inline Dual operator-(double s, const Dual& a) { return {s - a.v, -a.d}; }
inline Dual log(const Dual& a) { return {std::log(a.v), a.d / a.v}; }

inline cplx value(const cplx& a) { return a; }
inline cplx value(const Dual& a) { return a.v; }
inline double magnitude(const cplx& a) { return std::abs(a); }
inline double magnitude(const Dual& a) { return std::abs(a.v); }
using std::log;

}  // namespace tetrahedra::detail
