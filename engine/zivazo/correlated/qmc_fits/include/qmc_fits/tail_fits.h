#pragma once
// High-frequency series of a measured self-energy on positive Matsubara
// frequencies w(i):
//   Re S = a(0) + a(2)/w^2 + ... + a(2K)/w^(2K),
//   Im S = a(1)/w + a(3)/w^3 + ... + a(2K+1)/w^(2K+1),  K = m div 2, m odd.
// status 0 on success, 1 for an order that is not odd or a failed normal
// matrix (the coefficients of that part are then 0).

#include <complex>
#include <span>

namespace qmc_fits {

using cplx = std::complex<double>;

// a(2) .. a(m) fitted with a(0) and a(1) fixed (never written); m = 1 does
// nothing.
void QMC_TAILFIT(int cnt, std::span<const double> w, std::span<const cplx> S, int m, std::span<double> a, int& status);

// a(0) .. a(m), all free.
void QMC_TAILFIT0(int cnt, std::span<const double> w, std::span<const cplx> S, int m, std::span<double> a,
                  int& status);

// c(kmin..kmax) (c[0] is c(kmin)) with d(i) close to sum_k c(k)/z(i)^k.
void QMC_CTAILFIT(int cnt, std::span<const cplx> zs, std::span<const cplx> d, int kmin, int kmax, std::span<cplx> c,
                  int& status);

// t^2 log((z + 2t)/(z - 2t)) / (4t): t^2 times the Hilbert transform of a
// flat band of half-width 2t.
cplx LIB_FLATHILB(double t, cplx zv);

}  // namespace qmc_fits
