#pragma once
// The two Hirsch-Fye solver bodies of one impurity run.  Orbital functions
// are complex nw x n x n, frequency index first, on the symmetric mesh
// w(k) = (2k - 1 - nw) pi/beta.  The caller's bare function is
// G0 = [(i w + chem - u/2) - eloc - Delta]^-1 with u(a) = sum_b U(a,b); both
// bodies return G, Sigma = G0^-1 - G^-1 (the self-energy beyond the u/2 of
// the symmetric interaction form) and its moments m0 (constant) and m1
// (1/(i w)), and the class-averaged density table D.  A run without a result
// (no measurement, zero sign sum, singular matrix) stops the run with a line
// that names the body and `run`.

#include <complex>
#include <span>
#include <string_view>

namespace qmc_fits {

using cplx = std::complex<double>;

// Second family (methods qmcjw1/qmcjw2): the level eloc - mu + u/2 goes to
// the kernel as a potential; the diagonal switch picks the diagonal or the
// non-diagonal kernel.  G0 returns the bare function without the level.
// A measurement follows every nsmp-th of nswp sweeps.
void QMC_MOQSOLV(int L, int n, int nw, int nwup, int nswp, int nsmp, std::span<const int> classes,
                 std::span<const double> U, double beta, std::span<const cplx> eloc, double mu,
                 std::span<const double> u, std::span<cplx> G0, std::span<cplx> Sigma, std::span<cplx> Gw,
                 std::span<double> D, std::span<double> m0, std::span<double> m1, bool diagonal,
                 std::string_view run = "run 1");

// First family (methods qmcqx1/qmcqx2): the level stays in G0; slice-move
// kernel with nswp measurements after nsmp sweeps each.  G0 is only class
// averaged.
void QMC_ZUNSOLV(int L, int n, int nw, int nwup, int nswp, int nsmp, std::span<const int> classes,
                 std::span<const double> U, double beta, std::span<cplx> G0, std::span<cplx> Sigma,
                 std::span<cplx> Gw, std::span<double> D, std::span<double> m0, std::span<double> m1, bool diagonal,
                 std::string_view run = "run 1");

}  // namespace qmc_fits
