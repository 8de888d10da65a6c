#pragma once
// Radial derivative of a function tabulated on the shifted exponential mesh
// r_i = b (exp(i h) - 1), i = 0..n.  On this mesh the points are equally
// spaced in i, so finite differences in i give df/di, and df/dr follows from
// dr/di = h (r_i + b).

#include <complex>
#include <span>

namespace numkernels {

// DRSUB: fp(i) = df/dr at the points 0..n.  b is taken from the last point,
// b = r_n / (exp(n h) - 1), so the caller's mesh only needs r.  Seven-point
// one-sided differences at the first two points (the origin has no points
// to its left), five-point central differences inside and five-point
// one-sided differences at the last two.  n < 7, a step h <= 0 or a last
// radius <= 0 ends the run.
void DRSUB(std::span<const std::complex<double>> f, std::span<std::complex<double>> fp, int n, double h,
           std::span<const double> r);

}  // namespace numkernels
