#pragma once
// TET_TERMSEL: the one entry to the term evaluators.  The integrand code is a
// family letter and a sub-code letter:
//   family 'T'  the closed forms, by sub-code
//       Q  log A          R  1/A            T  (1 - x)/(A B)
//       I  log A / B      L  log A log B    P  Li2(A/B)     M  log(A/B)
//     with A = A0 + A1 x, B = B0 + B1 x, each logarithm and dilogarithm the
//     principal value at lo continued along [lo, hi];
//   family 'W'  a second closed form of Q, R, T, I, L, P (orders 0..2),
//     continued as 'T';
//   family 'M'  the same closed forms at principal values (valid only where
//     no term crosses its cut);
//   family 'N'  the same integrands by the Simpson rule on 1001 points (the
//     reference of the self-checks).
// R1[k], R2[k] (k = 0..n) receive the moments int x^k f dx of the
// evaluator's first and second quantities (R2 only with flag 1).
//
// Before the call the coefficients are conditioned by the sub-code alone:
// R divides A0, A1 by s = max(|A0|, |A1|), I divides B0, B1 by
// max(|B0|, |B1|), T, P and M all four by their largest modulus; the moments
// are multiplied back by 1/s (R, I), 1/s^2 (T) or 1 (P, M, and the unscaled
// Q and L).  A scale at or below eps gives error 1 with R1 and R2 untouched.
// Constant terms within eps of 1 become exactly 1; Q and R set B0 = 1,
// B1 = 0.  tol2 is the evaluators' equality tolerance, eps their zero one.
//
// kase: the evaluator's case number; error: 0 done, 1 singular (a vanishing
// linear function), 2 or more an algorithm error (2 also for a code without
// an evaluator), negative a cut the evaluator could not settle.  With any
// nonzero error R1 and R2 are zeros.  n < 0 writes nothing.

#include <complex>
#include <span>

namespace anatetra {

void TET_TERMSEL(std::span<std::complex<double>> R1, std::span<std::complex<double>> R2, std::complex<double> A0,
                 std::complex<double> A1, std::complex<double> B0, std::complex<double> B1, double lo, double hi,
                 int flag, double tol2, double eps, char sub, int n, char family, int& kase, int& error);

}  // namespace anatetra
