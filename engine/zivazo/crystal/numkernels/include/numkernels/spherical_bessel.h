#pragma once
// Plain spherical Bessel functions j_l and j_l' for l = 0..lmax (the arrays
// at least lmax + 1 long), of a real or a complex argument.  Orders above 26
// stop the run with "<routine> LMAX>26 DOES NOT WORK"; orders 21 to 26 are
// computed after a warning line (each routine's own text, on every call).

#include <complex>
#include <span>

namespace numkernels {

inline constexpr int kMaxBesselOrder = 26;

void LIB_BESSC(std::complex<double> z, std::span<std::complex<double>> j, std::span<std::complex<double>> dj,
               int lmax);
void LIB_BESSR(double x, std::span<double> j, std::span<double> dj, int lmax);

// The kernel behind both, without the order checks and warnings, for the
// envelope routines that print their own (lmax <= kMaxBesselOrder).
void spherical_bessel_kernel(double x, std::span<double> j, std::span<double> dj, int lmax);
void spherical_bessel_kernel(std::complex<double> z, std::span<std::complex<double>> j,
                             std::span<std::complex<double>> dj, int lmax);

// n!! (1 for n <= 1).
double double_factorial(int n);

}  // namespace numkernels
