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

#include <cstddef>
#include <vector>

namespace lrt_scf {

// What LRT_PLWSPH and LRT_POISSON make for every plane wave q + G_g at each
// call, although it depends on the geometry and q alone: each atom's
// structure phase e^{i 2π (q+G)·τ}, the spherical Bessel functions
// j_l(|q+G| R) of the sphere radius (to L + 1 for the moments, to L for the
// boundary expansion: the same two calls the steps make) and POISSON's
// auxiliary-charge factor of each l.  A run that works at one q all along
// makes them once and hangs them on its geometry; the steps then read the
// values they would have made, bit for bit.  Other q, or a geometry of
// other sizes, and the steps make their own as before.
//
// The harmonics of the waves' directions take (lmax + 1)^2 values a wave,
// several times all the rest, so they are kept only when asked for: then
// those of q + G and, in the phonon scheme off q = 0, those of G that the
// displaced sphere's terms read (at q = 0 these are the same values).
struct CoulombWaveTables {
    lattice::Vec3 q{};
    int nplw = -1, nlm = 0, natom = 0, lslots = 0;  // lslots: lmax + 2 values per (atom, wave)
    std::vector<cplx> phase;        // (atom, g)
    std::vector<double> j_moments;  // (l, atom, g), l = 0..L + 1, |q+G| > ZERO_WAVE only
    std::vector<double> j_boundary; // (l, atom, g), l = 0..L, likewise
    std::vector<cplx> aux_factor;   // (l, atom, g), l = 0..L
    std::vector<cplx> harmonics;         // (lm, g) of q + G as wave_harmonics makes them, when kept
    std::vector<cplx> ground_harmonics;  // (lm, g) of G, when kept, in the phonon scheme and q != 0
    std::size_t bytes() const;
    // Whether the tables are those of q on `geo`'s sizes.
    bool fit(const ResponseGeometry& geo, const lattice::Vec3& q) const;
    // The nlm harmonics of wave g's q + G, or of its G; null when not kept.
    const cplx* wave_harmonics_of(int g) const;
    const cplx* ground_harmonics_of(int g) const;
};
// `harmonics`: whether the harmonics of the waves are kept as well.
CoulombWaveTables coulomb_wave_tables(const ResponseGeometry& geo, const lattice::Vec3& q, bool harmonics = false);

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
