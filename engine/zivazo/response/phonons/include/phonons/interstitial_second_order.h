#pragma once
// The interstitial part of the second-order expectation values of the band
// states (component 3 of D2HK and D2HKQ): the ground-state and first-order
// interstitial potentials between the displacement derivatives of the
// states' envelope parts, built from the atom-resolved plane-wave images
// of the k-point pair.  Moving atom a by u multiplies its share at p + G by
// exp(-2 pi i (p + G).u), so a derivative along the spherical component m
// brings down (2 pi i / a) [p + G]_m.

#include "phonons/plane_wave_states.h"

#include "numkernels/plane_wave_convolution.h"
#include "responsesums/phonon_sums.h"

#include <span>

#include <vector>

namespace phonons {

// The ground-state potential's map and its products with the pair's
// states.  The products are the same for every perturbation of one pair:
// made by the first call that finds `made` false and taken by the later
// ones (the caller clears `made` when the pair changes).  The map depends on
// the potential and the plane waves alone and serves every pair: made while
// `map_made` is false (the caller clears it when the ground-state potential
// or the plane waves change).
struct InterstitialGroundProducts {
    bool made = false;
    bool map_made = false;
    std::vector<std::vector<cplx>> map;       // per spinor slot (ic, ii)
    std::vector<std::vector<cplx>> bra, ket;  // per (ic, ii, s): M X1 and M^T X2
    // Each call's band columns, kept to spare their allocation.
    std::vector<cplx> x1, x2, x3, d1, d2, w3, w4, w5, w6, map1;
    std::size_t bytes() const;
};

struct InterstitialSecondOrderInput {
    int mode = 4;   // only the dynamical-matrix mode (4) adds anything
    int nbfil = 0;  // highest band occupied somewhere in the zone
    int nspin = 1, norbs = 1, natom = 0;
    double alat = 1.0;
    // The plane waves 0..ngm, ngm = min(NG, NGT), their coordinates
    // (3 per wave, units of 2 pi / a) and the index box of the potentials.
    int ngm = -1;
    std::span<const double> gplw;
    const numkernels::PlaneWaveBox* box = nullptr;
    // VINT and DVINT(0..nplw, spin, spinor channel), plane wave fastest.
    int nplw = -1;
    std::span<const cplx> vint, dvint;
    // DVINT's maps between the plane waves by potential slot (spin, spinor
    // channel) as the first-order matrices keep them, M(i, j) = DVINT(G_j -
    // G_i): the transposes of this routine's.  Taken where one holds all
    // 0..ngm waves, made in the call otherwise; null: made in every call.
    const std::vector<std::vector<cplx>>* first_order_maps = nullptr;
    const PairPlaneWaves* images = nullptr;  // PHN_PLWKQ's arrays of the pair
    InterstitialGroundProducts* kept = nullptr;  // may be null: made in every call
};

// PHN_D2INT: adds component 3 of D2HK and D2HKQ for the current
// displacement (m1, a1), every second displacement (m2, a2) and the states
// of bands 1..nbfil.  Outside the dynamical-matrix mode, or with ngm < 0,
// nothing changes.
void PHN_D2INT(int m1, int a1, const InterstitialSecondOrderInput& in, responsesums::SecondOrderTerms& d2);

}  // namespace phonons
