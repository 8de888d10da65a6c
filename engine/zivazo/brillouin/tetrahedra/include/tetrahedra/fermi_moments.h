#pragma once
// Fermi-function moments of a scaled energy x = (E - EF) / T:
//   M0 = f(x) - (1 - q) theta(-x),
//   M_l = int_0^x t^(l-1) [f(t) - (1 - q) theta(-t)] dt,  l = 1..4,
// with f(t) = 1 / (e^t + 1) and theta(0) = 1.  q = 1 gives the moments of f
// itself, q = 0 those of its difference from the zero-temperature step.
//
// Inside |x| <= 30 they come from a series in y = 1 - exp(-|x|) whose
// polynomial coefficients form a fixed table computed once in exact rational
// arithmetic (src/fermi_coef_table.py); outside, from the closed asymptotic
// forms.

#include <array>
#include <ostream>
#include <span>

namespace tetrahedra {

inline constexpr int kFermiTableTerms = 50;  // NM: the largest series length
inline constexpr int kFermiTableOrders = 4;  // LM

// ALPHA(i, l, n) and COEF(l, n) of the table, i, n = 1..50, l = 0..4
// (ALPHA is 0 for i > n).
double fermi_alpha(int i, int l, int n);
double fermi_coef(int l, int n);

// TTR_FERMIMOM: the five moments with n series terms (the callers pass 40).
// n outside 1..50 stops the run: the table holds no longer series, and a
// silently untouched result would be taken for moments.
void TTR_FERMIMOM(double x, int n, std::span<double, 5> m, double q);
std::array<double, 5> fermi_moments(double x, int n, double q);

// TTR_FERMICOF: alpha(12500 values, (i, l, n) with i fastest) and
// coef(250 values, (l, n) with l fastest), every entry set.
void TTR_FERMICOF(std::span<double, 12500> alpha, std::span<double, 250> coef);

}  // namespace tetrahedra

namespace tetrahedra {

// TTR_FERMICOF_GEN: computes the table and writes to `unit1` the source text
// of a routine that fills it (one statement per line, with a comment line
// "l= L n= N ; Alpha :" / "l= L n= N ; Coef  :" before each group; values in
// the engine's D-exponent text).  The entries come from the defining
// recursion, whose terms are all positive (ALPHA(I, L, N) = (1/I) times the
// sum of ALPHA(J, L-1, N) over J >= I, COEF = minus the sum of the ALPHA), not
// from the cancelling alternating sums.  Orders 0 to 2 of ALPHA and 0 to 1 of
// COEF are compared with their closed forms; a difference above 1e-14
// (ALPHA) or 1e-12 (COEF) writes "Accuracy is lost,..." lines to the run
// output, and the closed form is stored.
void TTR_FERMICOF_GEN(std::ostream& unit1);

}  // namespace tetrahedra
