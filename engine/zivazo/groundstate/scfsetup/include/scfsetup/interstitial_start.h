#pragma once
// The interstitial part of a starting density built from free atoms: the
// superposition of the atomic densities outside the spheres, each atom's
// own density continued inside its sphere by a Gaussian of the same value
// and slope at the radius, sampled on the FFT mesh and transformed to the
// plane waves of the run.

#include "scfsetup/atomic_data.h"
#include "scfsetup/fft_mesh.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/stored_density.h"

#include <array>
#include <vector>

namespace scfsetup {

struct InterstitialStartInput {
    int nspin = 1;
    std::vector<int> is;                       // from 1
    std::vector<lattice::Vec3> tau;            // units of PAR
    lattice::Mat3 a{}, b{};                    // a_k and b_k, b_i . a_j = delta_ij
    double par = 1.0;
    std::vector<double> smt;                   // per sort (a.u.)
    std::vector<std::vector<double>> rhoat;    // per sort, on the atomic mesh 0..NRADAT
};

// INI_MAKESCF_MESG01: the FFT mesh index of the lattice vector x (m: the
// matrix whose columns reduce x, ad: printed on failure only).
std::array<int, 3> INI_MAKESCF_MESG01(const lattice::Vec3& x, const lattice::Mat3& ad, const lattice::Mat3& m,
                                      const std::array<int, 3>& n);

// LIB_LEGENDRE: P_0(x) .. P_l(x).
std::vector<double> LIB_LEGENDRE(double x, int l);

// The pseudo-density on the mesh, point i1 + N1 (i2 + N2 i3).
std::vector<double> sample_pseudo_density(const InterstitialStartInput& in, const AtomicMesh& mesh, const FftMesh& fft);

// MAKESCF_INT: fills RHO_PW(ig, spin 1 and NSPIN, block 1); nothing
// without plane waves.
void MAKESCF_INT(const InterstitialStartInput& in, const AtomicMesh& mesh, const FftMesh& fft, const PlaneWaves& pw,
                 density::DensityArrays& rho);

}  // namespace scfsetup
