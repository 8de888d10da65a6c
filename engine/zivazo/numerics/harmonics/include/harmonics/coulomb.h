#pragma once
// The Coulomb interaction inside a correlated shell (or between the shells
// of one atom) from radial Slater integrals and Gaunt coefficients.
//
// Shell matrix UMAT(-L:L, -L:L, -L:L, -L:L), first index fastest:
// UMAT(m1, m2, m3, m4) = <m1 m3|V|m2 m4> (electron 1 from m2 to m1, electron 2
// from m4 to m3); the direct integral of m, m' is UMAT(m, m, m', m') and the
// exchange integral UMAT(m, m', m', m).  All values are in the unit of the
// Slater integrals.

#include "harmonics/gaunt.h"
#include "harmonics/lblock.h"

#include <functional>
#include <span>
#include <vector>

namespace harmonics {

constexpr std::size_t umat_index(int l, int m1, int m2, int m3, int m4) {
    const int n = 2 * l + 1;
    return static_cast<std::size_t>((m1 + l) + n * ((m2 + l) + n * ((m3 + l) + n * (m4 + l))));
}
constexpr std::size_t umat_size(int l) {
    const std::size_t n = static_cast<std::size_t>(2 * l + 1);
    return n * n * n * n;
}

// fsl(i) = F^(2i), i = 0..L.  uavg = U, javg = J (0 for L = 0).  L < 0 gives
// U = J = 0 and leaves umat as it is; otherwise umat is resized to hold the
// shell.  The Gaunt table must cover L.
void HUB_UMATRIX(int l, std::span<const double> fsl, std::vector<double>& umat, double& uavg, double& javg,
                 const GauntTable& gaunt);

// Direct and exchange matrices between all shells l1, l2 = 0..lmax of one
// atom, over orbital pairs numbered by the l-blocked layout (row pair
// (l1; m1, m2), column pair (l2; m3, m4)); leading dimension nlb, of which the
// first lblock_length(lmax) rows and columns are written.  fkg(k, l1, l2)
// with k = 0..2lmax fastest; uavl, javl (0:lmax, 0:lmax), first index l1.
// lmax < 0 writes nothing.
void HUB_UMATPOT(std::span<const double> fkg, std::span<double> udir, std::span<double> uexc, std::span<double> uavl,
                 std::span<double> javl, int lmax, int nlb, const GauntTable& gaunt);

// HUB_UMATPOT for one atom whose shells l = 0..lmaxb have the Slater
// integrals slater(l) = F^0, F^2, ... (those past F^(2 lmax) left out; the
// shells above lmaxb have none), with the arrays sized for lmax.
struct AtomCoulomb {
    int nlb = 0, lmax = 0;
    std::vector<double> udir, uexc, uavg, javg;
    double u(int e, int q) const { return udir[static_cast<std::size_t>(e + nlb * q)]; }
    double x(int e, int q) const { return uexc[static_cast<std::size_t>(e + nlb * q)]; }
    double U(int l) const { return uavg[static_cast<std::size_t>(l + (lmax + 1) * l)]; }
    double J(int l) const { return javg[static_cast<std::size_t>(l + (lmax + 1) * l)]; }
};
AtomCoulomb atom_coulomb(int lmax, int lmaxb, const std::function<const std::vector<double>&(int l)>& slater,
                         const GauntTable& gaunt);

// Real part of the spin-orbital matrix <a b|V|c d> in the basis whose column
// a of trm (2(2L+1) square, by columns) holds the coefficients on the
// spherical spin-orbitals.  umat is read as <m1 m2|V|m3 m4> (a caller that
// starts from HUB_UMATRIX exchanges its second and third indices first).
// wmat: (ndeg)^4, first index fastest.
void HUB_UMATTRANS(int l, std::span<const double> umat, std::vector<double>& wmat, std::span<const cplx> trm);

// The same in representation irep (1 cubic, 2 spherical, 3 spinor,
// 4 relcub).  Another code, or cubic harmonics beyond L = 3, stops the run.
void HUB_UMATREP(int l, std::span<const double> umat, std::vector<double>& wmat, int irep);

}  // namespace harmonics
