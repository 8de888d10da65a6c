#pragma once
// LIB_BESHANOVL: the radial overlap integrals of the Bessel and Hankel
// envelopes for every pair of energies, the shared BESHANINT in the older
// calling form: four arrays (N, N, 0:LMAX), element k + N (h + N l) for the
// row energy k (conjugated) and the column energy h.  In O_JK the Bessel
// function stands at the row energy and the Hankel function at the column
// energy, in O_KJ the other way round.  N <= 0 or LMAX < 0 writes nothing.

#include <complex>
#include <span>

namespace devuzu6 {

void LIB_BESHANOVL(std::span<std::complex<double>> o_kk, std::span<std::complex<double>> o_jk,
                   std::span<std::complex<double>> o_kj, std::span<std::complex<double>> o_jj, double r, double w,
                   int n, std::span<const std::complex<double>> e, int lmax);

}  // namespace devuzu6
