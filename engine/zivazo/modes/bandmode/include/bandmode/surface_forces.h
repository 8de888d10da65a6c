#pragma once
// The surface terms of the atomic forces: the derivative, with respect to an
// atom's position, of the integral of a density times a potential over its
// muffin-tin sphere, which is the integral of that product over the sphere's
// surface.  Each term is computed twice, from the interstitial plane waves
// through the Fourier transform of the sphere (slices 1 and 2) and from the
// sphere components at the radius (slice 4), so that the run log can show
// how far the two representations of the density agree at the spheres.

#include "bandmode/sphere_forces.h"
#include "scfsetup/plane_waves.h"

#include <functional>
#include <span>
#include <vector>

namespace scfsetup {
struct SphereSet;
}  // namespace scfsetup

namespace bandmode {

// Atoms, sorts, spins and plane waves from 0; harmonics L = l(l+1) + m + 1
// and components from 1 as in SphereForceInputs.
struct SurfaceForceInputs {
    int frcpul = 0;  // 0 none, 1 full, 2 fast
    int nspin = 1;
    double par = 1.0;                                   // lattice parameter
    const scfsetup::PlaneWaves* plw = nullptr;          // GPLW, KVEC, G2PLW, INDG2
    const scfsetup::SphereSet* spheres = nullptr;       // sphere transforms
    std::vector<int> sort_of_atom;
    std::vector<SphereSort> sorts;                      // r.back() the sphere radius
    std::function<int(int L, int atom)> component;      // 0 when the harmonic is not allowed
    std::function<cplx(int g, int spin)> rhoplw, rhoaux, potplw;
    std::function<cplx(int i, int comp, int atom, int spin)> rhomt, potmt;
    std::function<double(int i, int sort, int spin)> core;
    double v0 = 0.0;                                    // muffin-tin zero
    const harmonics::GauntTable* gaunt = nullptr;       // covers the largest lmaxv
};

// The plane-wave product conj(A(r)) B(r) lives beside the plane-wave set.
using scfsetup::FRC_PLWPROD;

// Density times the potential the arrays hold; slice 3 the core density.
void FRC_SURFPTN(const SurfaceForceInputs& in, DerivativeArray& F);
// Total charge (with the auxiliary charge) times the Hartree potential and
// the nuclear potential; slice 3 the auxiliary charge's share.
void FRC_SURFCOU(const SurfaceForceInputs& in, DerivativeArray& F);
// Density times the exchange-correlation energy density.
void FRC_SURFEXC(const SurfaceForceInputs& in, DerivativeArray& F);
// Density times the muffin-tin zero.
void FRC_SURFMT0(const SurfaceForceInputs& in, DerivativeArray& F);

}  // namespace bandmode
