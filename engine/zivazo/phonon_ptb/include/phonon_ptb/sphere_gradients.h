#pragma once
// Radial gradient tables of the sphere terms of the dynamical matrix, on
// the mesh r_i = b (exp(i h) - 1), i = 0..nrad, of an atom's sort: for a
// channel f of a function, G = r f and O = r^2 df/dr at every point.

#include <complex>
#include <span>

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

}  // namespace phonon_ptb
