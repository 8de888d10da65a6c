#pragma once
// The moving-sphere terms of the dynamical matrix whose potentials the
// response self-consistency's units rebuild for the DynMat step: the
// Hartree terms (the ground-state and first-order Hartree potentials in
// place of the full ones) and the exchange-correlation terms (the energies
// per particle in their place).  The first-order buffers are the response units'
// own (atoms from 0, every channel of the sphere expansion); they are left
// holding the last perturbation treated.

#include "phonon_ptb/step_terms.h"

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace lrt_scf {
struct ResponseGeometry;
struct FirstOrderFields;
struct GroundCharge;
class CoulombState;
struct SphereXcInputs;
struct PlaneWaveXcInputs;
}  // namespace lrt_scf

namespace phonon_ptb {

struct ResponseTermInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;  // the same atoms, sorts and plane waves as the step inputs
    const lrt_scf::GroundCharge* ground = nullptr;   // read by the Coulomb units in the phonon scheme
    lrt_scf::FirstOrderFields* fields = nullptr;
    lrt_scf::CoulombState* coulomb = nullptr;
    std::span<const cplx> RHOPSE0;  // the ground state's pseudo-charge, (0:NPLW, spin, component)
    // Puts the Hartree potential of the ground-state density in place of
    // the potential that the step inputs view (VPLW0 and the atoms' VSPH0).
    std::function<void()> ground_hartree;
    // The exchange-correlation units' inputs (their ground-state densities).
    const lrt_scf::SphereXcInputs* sphere_xc = nullptr;
    const lrt_scf::PlaneWaveXcInputs* plane_xc = nullptr;
    // Puts the ground state's exchange-correlation energy per particle in
    // place of the potential that the step inputs view.
    std::function<void()> ground_xc;
    // Reads the first-order densities of (mu, inuc) into fields->rho_mt and
    // fields->rho_pw (the scratch files).
    std::function<void(int mu, int inuc, lrt_scf::FirstOrderFields& f)> load;
};

// DYN_HARTREE: with the step-function terms on, the ground-state Hartree
// potential V0 once per call, then per computed perturbation the
// first-order Hartree potential dV of its density on cleared buffers
// (plane-wave expansions, Poisson step of the DynMat mode, radial solution,
// plane-wave sum).  With rho1 = drho + both pseudo-charge components and
// rho0 = the plane-wave density + its pseudo-charge (component 1, spins
// apart):
//   slots 1, 2  the plane-wave form of the moving-sphere terms of
//               conj(V0) rho1 + conj(rho0) dV (full: density and potential
//               gradients; fast: slot 1 alone);
//   slot 3      full mode only: the density-gradient sums of the pseudo
//               charges alone;
//   slot 4      the sphere-boundary form with the spin total of the
//               densities and the spin average of the potentials, the
//               nuclear potential -2 Z sqrt(4 pi) / R added to V0's (0, 0)
//               channel.
// FRCPUL none gives zeros and leaves every array as it was.
void DYN_HARTREE(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM);

// DYN_PLWSPH: with the step-function terms on, per computed perturbation
// the plane-wave densities (ground state with its pseudo-charge, first order
// with both pseudo-charge components from the Poisson step of the DynMat
// mode) projected on every sphere boundary along each direction: their
// boundary coefficients (j_(l-1)) and moments (j_(l+1)) differentiated with
// respect to the sphere's position, the ground state's twice on the
// displaced sphere.  Slot 1 holds the sum of the four channel-by-channel
// products of these with the moments of the same charges (plane waves and
// pseudo-charge; the first-order ones in the moving sphere: on the
// displaced one with those of the ground-state charge moved with it), with
// the ground state's boundary sums (PSEBES0, the atom's channels only) and
// with the Poisson step's boundary terms; slots 2-4 are zero.  The atoms'
// RHOBES0 (the moments of the plane-wave density alone) are not read.
void DYN_PLWSPH(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM);

// DYN_XCSTEP: with the step-function terms on, the ground state's energy
// per particle e0 once per call, then per computed perturbation its
// first-order change de (sphere and interstitial units in their energy
// mode) on cleared buffers:
//   slots 1, 2  the plane-wave form of the moving-sphere terms of
//               conj(e0) drho + conj(rho0) de (full: density and energy
//               gradients; fast: slot 1 alone);
//   slot 4      their sphere-surface form;
//   slot 3      zero.
// Sums over spins and components.  FRCPUL none gives zeros and leaves every
// array as it was.
void DYN_XCSTEP(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM);

}  // namespace phonon_ptb
