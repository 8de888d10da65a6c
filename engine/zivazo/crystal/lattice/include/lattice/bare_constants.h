#pragma once
// Bare LMTO structure constants of one pair of sites at one tail energy, in
// the normalisation by sphere radii of the screening step:
//   S(L', L) = N sum_l'' G(l''; L', L) F(l''; l, l') (kappa w)^n H_(l'', m'-m),
//   H_L = (-i)^l 2 sqrt(pi) K_l(|R|) conj(Y_L(R)),  n = l + l' - l'',
// with G the Gaunt coefficients, F = -4 sqrt(pi) (2l''-1)!! / ((2l-1)!! (2l'-1)!!),
// w = WSR / PAR, and the energy derivative SDOT = dS / dEKAP.

#include <complex>
#include <span>

#include "harmonics/gaunt.h"
#include "lattice/vec3.h"

namespace lattice {

using cplx = std::complex<double>;

struct PairSort {
    int LMAXB = 0, LMAXT = 0;
    double SMT = 0.0;  // atomic units
};

struct BareConstantsSetup {
    double PAR = 1.0;
    double WSR = 1.0;  // average Wigner-Seitz radius, atomic units
    int nlmt = 0;      // leading dimension of S
    int nlmb = 0;      // leading dimension of SDOT
    const harmonics::GauntTable* gaunt = nullptr;
};

// F(l''; l, l') of the Gaunt set-up.
double gaunt_factor(int l2, int l, int lp);

// b: sort of the expansion site (rows l' <= LMAXT(b)); a: sort of the
// orbital's site (columns l <= LMAXB(a)); x: vector from the expansion site
// to the orbital's site (lattice units); ekap in lattice units.  S at
// (L' - 1) + nlmt (L - 1), SDOT (rows l' <= LMAXB(b)) at (L' - 1) + nlmb (L - 1).
void SCRCON_HANK(const BareConstantsSetup& s, cplx ekap, const PairSort& b, const PairSort& a, const Vec3& x,
                 std::span<cplx> S, std::span<cplx> SDOT);

}  // namespace lattice
