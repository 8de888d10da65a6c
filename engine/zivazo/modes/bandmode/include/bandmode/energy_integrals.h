#pragma once
// The Coulomb, exchange-correlation, potential and core terms of the total
// energy: integrals of the density against potentials over the spheres and
// the interstitial, and the core eigenvalue sum.

#include <array>
#include <complex>
#include <functional>
#include <iosfwd>
#include <vector>

namespace bandmode {

using cplx = std::complex<double>;

struct AtomicLevel {
    int kind = 1;          // 1 core, 2 semicore, 3 valence
    double occupation = 0.0;
    double energy = 0.0;
};

struct EnergySort {
    double znuc = 0.0;
    int lmax = -1;                      // LMAXV; below 0 no sphere expansion
    double h = 0.0;
    std::vector<double> r, w;           // points 0..n and dr/dx there
    int atoms = 0;
    std::array<double, 3> axmag{0, 0, 1}, axext{0, 0, 1};
    double split = 0.0, bext = 0.0;
    std::vector<AtomicLevel> levels;
};

// The shared density and potential arrays as the energy terms see them.
// Spins and components from 1, atoms and sorts from 0, harmonics
// L = l(l+1) + m + 1.
struct EnergyArrays {
    int nspin = 1, norbs = 1, nplw = -1;
    std::vector<int> sort_of_atom;
    std::vector<EnergySort> sorts;
    std::function<int(int L, int atom)> packed;   // packed index from 1, 0 when not kept
    std::function<cplx(int k, int j, int a, int s, int c)> rhomt, potmt;
    std::function<void(int k, int j, int a, int s, int c, cplx add)> add_potmt;
    std::function<cplx(int p, int s, int c)> rhoplw, rhoaux, potint;
    std::function<void(int p, int s, int c, cplx add)> add_potplw;
    // With one spin and one block, the density and its auxiliary charge
    // multiplied by the step function once, as Θ(ρ + i AUX) at the plane
    // waves (empty otherwise).  The Coulomb and exchange-correlation terms
    // then sum the potential before its step product, `potplw`, against it:
    // Σ ρ* (ΘV) = Re Σ V (Θρ + iΘAUX)* and Σ AUX* (ΘV) = −Im of it, the
    // interstitial integrals of real functions over a set closed under −G.
    std::vector<cplx> step_density;
    std::function<cplx(int p, int s, int c)> potplw;
};

// BND_ECORSUM: atoms times occupation times energy over the core levels.
double BND_ECORSUM(const EnergyArrays& e);

// BND_EPTN: density times the potential as it stands.
double BND_EPTN(const EnergyArrays& e, std::ostream& log);

// BND_ECOU: `hartree` builds the Hartree potential of the density into the
// cleared potential arrays; then the sphere, nucleus and interstitial terms.
double BND_ECOU(EnergyArrays& e, const std::function<void()>& hartree, std::ostream& log);

// BND_EXC: the field terms of the splitting and external fields go into the
// cleared potential arrays, then `xc_energy_density` adds the exchange-
// correlation energy density; the density is integrated against both.
double BND_EXC(EnergyArrays& e, const std::function<void()>& xc_energy_density, std::ostream& log);

}  // namespace bandmode
