#pragma once
// TET_OMEGARES: the moments over the unit triangle T = {x, y >= 0,
// x + y <= 1} of the resolvent of a complex linear function,
//   Omega(n, m) = int_T x^n y^m / (z1 + z2 x + z3 y) dx dy,
// n = 0..N, m = 0..M, stored column by column (index n + (N + 1) m).
// method 'W' the closed form, 'N' Simpson's rule in x over the term
// selector's moments in y (a reference); another letter gives zeros.
//
// The closed form, after dividing z1, z2, z3 by |z1| (when above eps):
//   case 0  a double power series in z2/z1 and z3/z1 (both ratios <= 0.1,
//           or <= 0.7 where the orders asked for would make the reduction
//           of case 1 cancel);
//   the series in z3 (|z2/z1| > 0.1 >= |z3/z1| and z3 at most 0.1 of
//           z1 + z2 x on the edge; case number TET_MOMTAB's method; where
//           z1 + z2 x comes nearer 0 the reduction of case 1 takes over);
//   case 3  z3 negligible (|z3| <= tol2);
//   case 1  the inner integral in y as log(b/a)/z3, b = z1 + z3 + (z2 - z3) x,
//           a = z1 + z2 x, from the logarithm moments of both and their cut
//           crossings;
//   case 2  as case 1 with z2 negligible against z3.
// z1 = 0 (after scaling, |z1| <= eps): one set of edge moments, the
// integrand separating along rays from the origin (case 0).
// Cases 1 and 2 integrate first over the variable with the larger slope
// (x and y exchanged when |z2| > |z3|).
// B receives the term selector's second results (flag 1); the series paths
// leave it zero.  error: 0 or a callee's error; A and B are then zero.

#include <complex>
#include <iosfwd>
#include <span>

namespace anatetra {

void TET_OMEGARES(std::complex<double> z1, std::complex<double> z2, std::complex<double> z3,
                  std::span<std::complex<double>> A, std::span<std::complex<double>> B, int N, int M, int flag,
                  double tol2, double eps, char method, int& kase, int& error);

// TET_OMEGALOG: the same table for the principal logarithm,
//   Omega(n, m) = int_T x^n y^m log(z1 + z2 x + z3 y) dx dy,
// without normalisation and with the zero tolerance 1e-14.  The imaginary
// part of the linear function must keep one sign at the corners of T (else
// error 101, zero tables).  Cases as for TET_OMEGARES, the series in z3
// added to the base term log(z1 + z2 x) (the reduction where it would not
// converge); B from the term selector's second results.
void TET_OMEGALOG(std::complex<double> z1, std::complex<double> z2, std::complex<double> z3,
                  std::span<std::complex<double>> A, std::span<std::complex<double>> B, int N, int M, int flag,
                  double tol2, char method, int& kase, int& error);

// The diagnostics: a grid of triples (z1, z2, z3) through both methods of
// TET_OMEGARES (moduli 0.5..2.375 for z1, 0.1..1.15 for z2, z3) or of
// TET_OMEGALOG (0.5..2.375 and 0..1.125), N = M = 14: six grid indices per
// point, two values read from `in` per point (unused; the walk stops where
// the input ends), every moment ("Integral Omega(N,M)", "Analytical  =",
// "Simpson Rule=") where the methods differ by more than 1e-3, and at the
// end which cases 0..3 the closed form met.
void TET_OMRESTEST(std::istream& in, std::ostream& out);
void TET_OMLOGTEST(std::istream& in, std::ostream& out);

}  // namespace anatetra
