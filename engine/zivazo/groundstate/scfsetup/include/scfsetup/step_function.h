#pragma once
// Fourier components of the interstitial step function (1 outside all
// muffin-tin spheres, 0 inside), analytically from the sphere radii and
// positions.  Wave vectors are in units of 2 pi / PAR; results are integrals
// over the cell in bohr^3, never divided by the cell volume.

#include "lattice/vec3.h"

#include <complex>
#include <span>
#include <vector>

namespace scfsetup {

using cplx = std::complex<double>;

struct SphereSet {
    double par = 1.0;
    double vcell = 0.0;                 // bohr^3
    std::vector<lattice::Vec3> tau;     // units of PAR
    std::vector<double> smt;            // radius of each atom's sphere (a.u.)
};

// MTSTEP_FT: the integral of exp(i k.r) over the sphere of atom `atom`
// (0-based), k = 2 pi q / PAR.
cplx MTSTEP_FT(const SphereSet& s, const lattice::Vec3& q, int atom);

// LIB_PHASES: the integral of the step function times exp(i k.r) over the
// cell; at q = 0 the interstitial volume.
cplx LIB_PHASES(const SphereSet& s, const lattice::Vec3& q);

// MAKEPLW_WINT: LIB_PHASES at every difference vector.
std::vector<cplx> MAKEPLW_WINT(const SphereSet& s, std::span<const lattice::Vec3> g2plw);

// MTSTEP_FTGRAD: i (2 pi / PAR) s_M(d) S_atom(d), d = G2PLW(i) - q, with the
// spherical component s_M, M = -1, 0, 1.
std::vector<cplx> MTSTEP_FTGRAD(const SphereSet& s, std::span<const lattice::Vec3> g2plw, const lattice::Vec3& q,
                                int m, int atom);

}  // namespace scfsetup
