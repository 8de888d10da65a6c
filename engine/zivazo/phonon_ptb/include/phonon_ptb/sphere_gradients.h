#pragma once
// Radial gradient tables of the sphere terms of the dynamical matrix, on
// the mesh r_i = b (exp(i h) - 1), i = 0..nrad, of an atom's sort: for a
// channel f of a function, G = r f and O = r^2 df/dr at every point.

#include <complex>
#include <span>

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

}  // namespace phonon_ptb
