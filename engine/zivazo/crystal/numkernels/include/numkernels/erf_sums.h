#pragma once
// Radial integrals of the Ewald-summed structure constants and the smooth
// pseudo-Hankel envelopes.  With f(xi) = -r^2 xi^2 + z / (4 xi^2) and the scale
// factor exp(-f(a)) on every result:
//   outer Y(l) = a^(-2l) exp(-f(a)) int_a^inf xi^(2l) exp(f(xi)) dxi
//   inner J(l) = a^(-2l) exp(-f(a)) int_0^a  xi^(2l) exp(f(xi)) dxi
// for l = -1..lmax.  For Re z >= 0 the inner integral does not converge; J is
// then the standing-wave continuation given by the same closed forms.
//
// Result arrays hold lmax + 2 values: element 0 is l = -1, element 1 is l = 0.
// A result span shorter than that throws std::invalid_argument.

#include <complex>
#include <span>

namespace numkernels {

using cplx = std::complex<double>;

// Outer integrals: closed form through erfc for a real negative energy,
// otherwise a series in z / (4 a^2) (at most 5000 terms; a series that does
// not converge prints "<ERFLL>: NO CONVERGENCY AFTER 5000 ITERATIONS, " with
// the last term and keeps its sums).  Zeros when erfc(a r) or exp(-kappa r)
// underflows.  r > 0.
void ERFLL(std::span<cplx> yl, int lmax, double alpha, double r, cplx ez);

// The same integrals in closed form through the Faddeeva function.
void ERFLL_W(std::span<cplx> yl, int lmax, double alpha, double r, cplx ez);

// Inner integrals; r may be 0; lmax <= 1000.  A downward sweep iteration
// that does not settle within 1000 sweeps stops the run with
// "<SERFL2> ITERATIVE RECURSION DIVERGES".
void SERFL2(std::span<cplx> hl, int lmax, double alpha, double r, cplx ez);

// SERFL2 plus, for l = 0..lmax, the plane-wave momentum sum from pcut upward
// in steps of 0.01 (to p = 1000 at most) of the envelope's Fourier integrand.
void SERFL2_PWCUT(std::span<cplx> hl, int lmax, double alpha, double r, cplx ez, double pcut);

}  // namespace numkernels
