#pragma once
// Products of interstitial plane-wave series with the step function (1
// outside the spheres, 0 inside) and with its change when one sphere moves,
// as pair sums over the difference list of the plane waves.

#include "lrt_scf/first_order.h"

#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <span>

namespace potential {
class StepProductCache;
}

namespace lrt_scf {

// out(i) += sign · Σ_j table(K(j) − K(i)) · v(j) for i, j = 0..NPLW, the
// table given on the difference list G2PLW (0..NG2PLW) and looked up by
// INDG2.  A difference of two plane waves missing from the list stops the
// run naming both waves.  `routine` names the caller in that stop.
void difference_convolution(const scfsetup::PlaneWaves& pw, std::span<const cplx> table, std::span<const cplx> v,
                            std::span<cplx> out, double sign, const char* routine);

struct StepInputs {
    const scfsetup::PlaneWaves* pw = nullptr;        // KVEC, G2PLW, INDG2
    const scfsetup::SphereSet* spheres = nullptr;
    const density::PlaneWaveField* v0 = nullptr;     // ground-state interstitial potential (phonon term)
    int lrtmode = 1;                                 // 2: restart, no phonon term
    // The run's step-function table (the ground state's), when it has one:
    // the product of DVPLW with the step function is then taken by the
    // table's cheapest route, as the ground state's products are (its pair
    // sums, or the transform over the difference box when the waves are
    // many), equal to the plain sums here to rounding, without looking up
    // every pair in every call.
    potential::StepProductCache* step_product = nullptr;
};

// LRT_STEPPOT: f.v_pw (DVPLW) times the step function into `dvstp`
// (0..NPLW, spin, channel: overwritten), and in the phonon scheme minus the
// change of the step function of atom `iatom` (0-based) in polarisation
// `ipol` times the ground-state potential.  The tables cover the whole
// difference list.
void LRT_STEPPOT(int ipol, int iatom, const lattice::Vec3& q, const ResponseGeometry& geo, const StepInputs& in,
                 const FirstOrderFields& f, density::PlaneWaveField& dvstp);

}  // namespace lrt_scf
