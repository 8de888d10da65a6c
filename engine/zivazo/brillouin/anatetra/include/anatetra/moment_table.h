#pragma once
// TET_MOMTAB: the table T(n, m) = int_x0^x1 x^n (A + B x)^(-m) dx for
// n = 0..N, m = 0..M, stored column by column (index n + (N + 1) m).
// Mode 'T' the closed form (TET_MOMTABCF), mode 'N' Simpson's rule on 1001
// points (a reference).  Only the kind 'R' (resolvent powers) is defined.
//
// The closed form: plain powers when |A| <= eps (method 0); otherwise the
// column m = 1 from TET_TERMSEL (code T, sub-code R; method its case), and
// the columns m >= 2 by the binomial series in rho = B/A when |rho| <= 0.7
// (method 2) or the exact antiderivative in w = A/(A + B x) (method 1).
// failure: 1 when |A| and |B| are both negligible, or |A| is and an
// x^(n-m) with n < m meets an end at 0; otherwise TET_TERMSEL's error.  With
// a failure both tables are zero; tabB is otherwise zeros as well (no
// second quantity).  flag and tol2 go to TET_TERMSEL.

#include <complex>
#include <iosfwd>
#include <span>

namespace anatetra {

void TET_MOMTAB(std::span<std::complex<double>> tabA, std::span<std::complex<double>> tabB, std::complex<double> A,
                std::complex<double> B, double x0, double x1, int flag, double tol2, double eps, char kind, int N,
                int M, char mode, int& method, int& failure);

void TET_MOMTABCF(double x0, double x1, std::complex<double> A, std::complex<double> B,
                  std::span<std::complex<double>> tab, int N, int M, int flag, double tol2, double eps, int& method,
                  int& failure);

// Reads pairs A, B (complex, free-format) from `in` until the input ends
// and writes, for each, the closed-form and the Simpson table of kind 'R' on
// [0, 1] for n = 0..37, m = 0..12 ("Integral Type  =" and
// "Integral Simp  ="), after "T Result Failed!" or "S Result Failed!" where
// one of them failed.
void TET_MOMTABTEST(std::istream& in, std::ostream& out);

}  // namespace anatetra
