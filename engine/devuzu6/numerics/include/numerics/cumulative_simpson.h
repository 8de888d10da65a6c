#pragma once
// QD and CQD: the older engine's running Simpson integrals, the newer
// LIB_SIMPSON and LIB_CSIMPSON for odd point counts only.  z[k] is the
// integral of y from point 0 to point k of a uniform mesh of step h; the
// first n samples are used.  An even, zero or negative n prints "THE
// SUBROUTINE QD WORKS ONLY IFNDIM=2*ND+1" and ends the run; nothing is
// written to z then.

#include <complex>
#include <span>

namespace devuzu6 {

void QD(double h, std::span<const double> y, std::span<double> z, int n);
void CQD(double h, std::span<const std::complex<double>> y, std::span<std::complex<double>> z, int n);

}  // namespace devuzu6
