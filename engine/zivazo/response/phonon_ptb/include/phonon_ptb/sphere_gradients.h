#pragma once
// Radial gradient tables of the sphere terms of the dynamical matrix, on
// the mesh r_i = b (exp(i h) - 1), i = 0..nrad, of an atom's sort: for a
// channel f of a function, G = r f and O = r^2 df/dr at every point.

#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace phonon_ptb {

using cplx = std::complex<double>;

// The spherical channel of the ground-state potential, which behaves like
// -2 sqrt(4 pi) Z / r at the nucleus: differentiated through
// phi = -r V / sqrt(4 pi), smooth with phi(0) = 2 Z, so the singularity
// never enters the finite differences.  G(0) = -2 sqrt(4 pi) Z and
// O(0) = 2 sqrt(4 pi) Z; a pure Coulomb potential gives O = 2 sqrt(4 pi) Z
// at every point.  `v` is not read at r_0 = 0.
void spherical_potential_gradient(std::span<const cplx> v, double znuc, int nrad, double h, std::span<const double> r,
                                  std::span<cplx> G, std::span<cplx> O);

// The Gaunt-coefficient rule of the gradient: the projection onto output
// channel (lp, mp) of spherical component k (-1, 0, +1) of the gradient of
// a function whose channels lm = l(l+1)+m+1 (l <= lmax) are given as G and
// O, channel lm at [(lm - 1) (nrad + 1) + i], i = 0..nrad.  With m = mp - k,
//   P = a- (O - (lp-1) G)(lp-1, m) + a+ (O + (lp+2) G)(lp+1, m),
//   a-/+ = -/+ i sqrt(4 pi / 3) GNT(0, (lp, mp), (lp -/+ 1, m)),
// the first term only for lp >= 1 and |m| <= lp - 1, the second only for
// lp < lmax.  With channels in the engine's convention f = sum f_lm i^l Y_lm
// (the -/+ i are the powers of i between source and output), P is r^2 times
// channel (lp, mp) of the gradient's component k (z for k = 0,
// -+(x +- i y)/sqrt 2 for k = +-1).
// `gnt` must cover lmax.
void gradient_projection(int lp, int mp, int k, int lmax, int nrad, std::span<const cplx> G, std::span<const cplx> O,
                         const harmonics::GauntTable& gnt, std::span<cplx> P);

// The radial mesh and core of one sort.
struct SphereSort {
    double ZNUC = 0, SMT = 0, HMESH = 0;
    int LMAXV = 0, NRAD = 0;
    std::span<const double> RMESH, DRDX;  // 0..NRAD
    std::span<const double> RHOCOR0;      // (0:NRAD, spin)
};

// The ground-state sphere expansions of one atom: the stored channels p
// (from 1, 1 the spherical one) of density and potential, (0:NRAD, p,
// spin, component), and for every channel lm (from 1) its stored position,
// 0 when the atom's symmetric expansion does not hold it.
struct SphereGround {
    std::span<const cplx> RHOSPH0, VSPH0;
    std::span<const int> ILMSYM;
    int nstored = 1;
    // Stored channel p of spin s and component v (both from 0) of RHOSPH0 or
    // VSPH0, with nspin spins: its points 0..nrad.
    std::span<const cplx> channel(std::span<const cplx> f, int nrad, int p, int s, int v, int nspin) const {
        const std::size_t np = static_cast<std::size_t>(nrad + 1);
        return f.subspan(np * static_cast<std::size_t>((p - 1) + nstored * (s + nspin * v)), np);
    }
    // The sphere-side expansions of the ground state's plane-wave density,
    // (p, spin), and of its two pseudo-charge components, (1:2, p, spin).
    std::span<const cplx> RHOBES0, PSEBES0;
};

// One perturbation, per atom b: first-order sphere density and potential,
// (0:NRAD, lm, spin, component), and the five Poisson terms of every
// channel, (1:5, lm, spin).
struct SpherePerturbation {
    std::vector<std::vector<cplx>> DRSPH, DVSPH, POISSON;
};

struct SphereGradientInputs {
    int natom = 0, NSPIN = 1, NORBS = 1;
    std::span<const int> TASK;   // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    std::span<const int> ISORT;  // each atom's sort, from 1
    std::span<const SphereSort> sorts;
    std::span<const SphereGround> atoms;
    const harmonics::GauntTable* gnt = nullptr;  // covering the largest LMAXV
    // Reads the perturbation of atom `inuc` along `mu` (the scratch files).
    std::function<void(int mu, int inuc, SpherePerturbation& p)> load;
};

// The gradient tables of the ground-state potential of one atom, spin s
// and component v (from 0), over all channels of its sort (layout of
// gradient_projection): the spherical channel through
// spherical_potential_gradient, the other channels the atom holds by
// differences, the channels it does not hold zero.
void potential_gradient_tables(const SphereSort& sort, const SphereGround& ground, int nspin, int s, int v,
                               std::span<cplx> G, std::span<cplx> O);

// The sphere terms of the dynamical matrix built from radial gradients, in
// the four-slot pair layout of dynamical_matrix.h, element (alpha, a, beta,
// b, s): alpha the displacement of atom a, beta the term on atom b.
//   slot 1  -2 Z_b times the field at nucleus b of the first-order density
//           of component 1 in the sphere (spins summed) plus the Poisson
//           terms' part, 6/SMT times their sum per l = 1 channel;
//   slot 2  the sphere integrals of conj(rho0) grad dV + drho grad V0;
//   slot 3  the sphere integral of the core density (its spherical channel
//           RHOCOR0 / sqrt(4 pi)) times grad dV of component 1;
//   slot 4  zero.
// Perturbations with TASK <= 0 are not read and leave their rows zero.
void DYN_SPHGRAD(const SphereGradientInputs& in, std::vector<cplx>& DM);

}  // namespace phonon_ptb
