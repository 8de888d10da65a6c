#pragma once
// Green functions between the symmetric Matsubara mesh w(m) = (2m-1-n) pi/beta
// (m = 1..n, n even) and the L time slices tau(j) = j beta/L of the kernels,
// and the two high-frequency moments that close the transforms.  One flavour
// pair at a time; the diagonal switch s (1 for an element of a flavour with
// itself, 0 otherwise) weighs the 1/(i w) tail.

#include <complex>
#include <span>
#include <vector>

namespace hirsch_fye {

using cplx = std::complex<double>;

// w (n reals) and the phase table P ((L+1) x n, node fastest),
// P(j,m) = exp(-i w(m) tau(j)).
void QMC_MATSPHASE(int n, int L, double beta, std::span<double> w, std::span<cplx> P);

// Gt (L values at tau(0..L-1)) from Gw (n values), with the first-order tail
// 1/(i w - e) (when s = 1) and a fitted t/w^2 tail summed in closed form.
// The result is the transform of the Matsubara sum, conjugated: for
// Gw = 1/(i w - e0) it is -exp(-e0 tau)/(1 + exp(-beta e0)).
void QMC_TAUFOUR(int L, int n, double beta, std::span<const cplx> Gw, std::span<cplx> Gt, int s);

// Gw from the kernel's Gt (L values, the kernel convention <T c(tau) c+>),
// by a cubic spline whose end slopes and curvatures are fixed by the moments
// c1 and c2; prints the moment check (four lines).  L >= 4.
void QMC_MOMFOUR(int L, int n, double beta, std::span<const cplx> Gt, std::span<cplx> Gw, int s, double c1,
                 double c2);

// The first two moments of the self-energy of flavour d (1-based) from the
// last entries of X (inverse bare Green function) and wv (frequencies), the
// interaction U (M x M), the occupations occ and the pair occupations pocc.
void QMC_HARTREE(int M, int n, std::span<const cplx> X, std::span<const double> U, std::span<const double> occ,
                 std::span<const double> pocc, std::span<const double> wv, double& c1, double& c2, int d);

}  // namespace hirsch_fye
