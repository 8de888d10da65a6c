#pragma once
// The closing symmetrisations of the phonon pass: the induced sphere
// density (radial components and local matrices) and the induced
// interstitial density of every computed perturbation averaged over the
// little group of q, from the perturbations coupled to it by symmetry, and
// combined with the stored density of the previous iteration.

#include "phonons/phonon_control.h"

#include "responsesums/little_group.h"
#include "responsesums/phonon_sums.h"

#include <array>
#include <complex>
#include <span>
#include <vector>

namespace phonons {

using cplx = std::complex<double>;

// One space-group element as the symmetrisations read it.
struct PhononGroupElement {
    int irot = 1;                              // its entry in the rotation table (1..48)
    std::span<const cplx> rot;                 // l-blocked Wigner blocks of that rotation
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};
    std::vector<int> iatr;                     // image of each atom (from 1)
    std::vector<std::array<double, 3>> tau;    // translation with each atom's mapping, units of a
    std::array<double, 3> tfrac{};             // fractional translation, units of a
};

struct PhononSymmetry {
    int mode = 1;
    std::vector<PhononGroupElement> elements;  // the group of q (ITEM(t, 1) in order)
    std::array<double, 3> q{};                 // units of 2 pi / a
    double renormv = 1.0;
    // PTBCOUPL(i, b, d, o) > 1e-6: coupled; index of (i, b) and (d, o) in
    // PerturbationTable order.
    std::vector<double> ptbcoupl;
    double coupling(int i, int b, int d, int o, int natom) const {
        const auto n = static_cast<std::size_t>(3 * natom);
        return ptbcoupl[static_cast<std::size_t>(i + 1 + 3 * (b - 1)) + n * static_cast<std::size_t>(d + 1 + 3 * (o - 1))];
    }
};

// The D parts of every perturbation (PerturbationTable order; empty for
// those not computed) and the stored T parts (told) of the same shape.
struct SphereDensities {
    std::vector<std::vector<cplx>> radial, local;
    std::vector<std::vector<cplx>> told_radial, told_local;
};

// PHN_SYMDRO: replaces every computed perturbation's D parts.  Nothing in
// mode 5.
void PHN_SYMDRO(const responsesums::SphereRecordShape& s, const PerturbationTable& ptbtask, const PhononSymmetry& g,
                SphereDensities& rho);

// SYMDPS: the same for the interstitial D parts (0..nplw, spin, channel).
void SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const PerturbationTable& ptbtask,
            const PhononSymmetry& g, std::vector<std::vector<cplx>>& dps, const std::vector<std::vector<cplx>>& told);

// PHN_SYMDYN: every panel's dynamical-matrix contributions (DBAND) made
// invariant under the group of q; component 10 becomes the sum of 1..6
// first.  Blocks of perturbations not computed become zero.  Only in the
// dynmat mode.
void PHN_SYMDYN(const PerturbationTable& ptbtask, const PhononSymmetry& g, std::vector<responsesums::DynamicalSums>& dband);

// PHN_SYMEPI: the electron-phonon matrices made invariant under the group
// of q: the displacement indices as in PHN_SYMDYN, the harmonic blocks of
// EPISUM with the rotation matrices of the Fermi-surface harmonics (uharm:
// 0..nlmm per rotation-table entry, as LIB_TBTRANSCUB makes them), the two
// velocity indices of EPITRN in spherical components.  Only in the epimat
// mode; every block is rebuilt from its images.
void PHN_SYMEPI(int natom, int lwav, std::span<const cplx> uharm, const PhononSymmetry& g,
                responsesums::ElectronPhononSums& epi);

}  // namespace phonons
