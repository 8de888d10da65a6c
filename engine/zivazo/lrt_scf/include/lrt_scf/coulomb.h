#pragma once
// The Coulomb (Hartree) potential of a first-order density by the
// auxiliary-charge method: the multipoles of the sphere density and of the
// plane-wave density inside each sphere, a smooth auxiliary charge that
// gives the plane-wave series the true multipoles, the interstitial
// potential 8π/|q+G|² of that series and its continuation into the spheres
// from the boundary, plus the radial Poisson solution of the sphere
// density.  Steps are called in the order PLWSPH, POISSON, then RADPOT and
// POTSUM on the same pair.

#include "lrt_scf/first_order.h"

namespace lrt_scf {

// LRT_PLWSPH: TrueMoments, PlaneWaveMoments and AuxChargeCoefficients of the
// pair from rho_mt and rho_pw.  `ground` is read in the phonon scheme only
// (it must then be given); iptb there is the displaced atom, from 1.
void LRT_PLWSPH(int my, int iptb, const lattice::Vec3& q, const ResponseGeometry& geo,
                const FirstOrderFields& f, const GroundCharge* ground, CoulombState& state);

// LRT_POISSON: AuxCharge1 (f.aux, overwritten) and the pair's
// BoundaryCoefficients.  callmode 1 (the DelPot step, one call of the
// screening step) leaves out the Coulomb kernel of the excluded waves when
// the "plzshl" flag is set; other values keep every kernel.
void LRT_POISSON(int my, int iptb, const lattice::Vec3& q, int callmode, const ResponseGeometry& geo,
                 const ExcludedWaves& excluded, const GroundCharge* ground, FirstOrderFields& f,
                 CoulombState& state);

// LRT_RADPOT: adds the sphere Coulomb potential to channel 0 of f.v_mt.
void LRT_RADPOT(int my, int iptb, const ResponseGeometry& geo, const CoulombState& state, FirstOrderFields& f);

// LRT_POTSUM: adds 8π/|q+G|² times the spin total of the plane-wave density
// and both auxiliary components to channel 0 of f.v_pw for every spin;
// with callmode 1 and the polarizability flag set the excluded waves are
// then zeroed.  An excluded index outside the plane-wave set is ignored.
void LRT_POTSUM(const lattice::Vec3& q, int callmode, const ResponseGeometry& geo, const ExcludedWaves& excluded,
                FirstOrderFields& f);

}  // namespace lrt_scf
