#pragma once
// Small numeric helpers shared across the engine: binomial table, mixed-radix
// state indices, Fermi function, clipped exponential, a fixed-branch complex
// square root and the vector product.

#include <complex>
#include <span>
#include <vector>

namespace numlib {

using cplx = std::complex<double>;

// The largest |argument| of the exponentials below; shared on purpose.
inline constexpr double kExpArgumentLimit = 60.0;

// b(k, m), k and m from 0 to n, column-major with leading dimension n + 1:
// m! / (k! (m - k)!) for k <= m, 0 above.  n < 0 leaves b untouched.
// b needs (n + 1)^2 entries; factorials overflow beyond n = 170.
void LIB_BINOMTAB(std::span<double> b, int n);
// The same table in a vector of its own size; empty for n < 0.
std::vector<double> binomial_table(int n);

// Linear index i (from 1) <-> digits d(1..n) (from 0) with place values w.
// The unused second and fifth arguments of the engine's calling sequence are
// left out.
void LIB_IDXDIGITS(int n, std::span<const int> w, int i, std::span<int> d);
void LIB_IPROD(int n, std::span<const int> w, int& i, std::span<const int> d);

// Fermi occupation 1 / (exp(E/T) + 1) with E/T clipped to +-60; the step
// function at T = 0; 0 for T < 0 or T not a number.
double LIB_FERMI(double e, double t);

// exp(x) with x clipped to +-60 (a NaN passes through).
double LIB_EXPCUT(double x);

// Square root on the branch Im w >= 0, cut along the positive real axis;
// |z| <= 1e-14 gives 0.
void LIB_CPHASE(cplx z, cplx& w);

// v = a x b; v may share storage with a or b.
void LIB_CROSS(std::span<double, 3> v, std::span<const double, 3> a, std::span<const double, 3> b);

}  // namespace numlib
