#pragma once
// Tetrahedron integration of the valence bands at one energy: numbers and
// densities of states, Fermi-surface velocity sums (and the bare plasma
// frequencies), Fermi-surface harmonic norms, and the occupation and
// density-of-states weights of every state at every band-pass k-point.

#include "bands/harmonic_settings.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <functional>
#include <span>

namespace harmonics {
struct RotationData;
}

namespace bands {

using Mat3 = std::array<std::array<double, 3>, 3>;

struct TtrvelInputs {
    const tetrahedra::BandPassMeshes* meshes = nullptr;      // NDIV/IKMAP/QSTEP, NDIW/IKMAPW/QSTEPW
    const tetrahedra::BandPassSettings* settings = nullptr;  // BZINT, TEMP, GAUSBR, NSPIN, NORBS, KGRID
    tetrahedra::BandPassBands bands;                         // EBNDW (fine), EBND (band-pass mesh)
    double volume = 1.0;                                     // cell volume, Bohr^3
    const supercond::HarmonicSettings* harmonics = nullptr;  // no norms when absent or inactive
    // With the harmonics: the real part of the band weight of a state at a
    // band-pass point, for the second, band-weighted set of norms (none
    // when empty).
    std::function<double(int state, int point)> band_weight;
    // The norms carry the spin factor 2 / nspin of the band pass (the DMFT
    // pass's do not).
    bool spin_factor_on_norms = true;
    // The crystal's point group: rotation-table entries of its operations
    // (empty: the identity alone) and the table's rotation matrices.
    const harmonics::RotationData* rotations = nullptr;
    std::span<const int> irgrp;
    // The placement of the fine tetrahedra in the coarse ones, when the
    // caller keeps it; worked out by the call otherwise (or when it belongs
    // to other meshes).
    const tetrahedra::FineInCoarse* geometry = nullptr;
    // Where the caller keeps the velocity bound of the fine tetrahedra
    // between calls (null: the call does without it).
    struct VelocityBound* velocity_bound = nullptr;
};

// How large a velocity the fine tetrahedra of a pair of meshes can give:
// the largest element of their inverse edge matrices, when every one of
// them is solvable and all these elements are finite.  With it a call can
// tell, before it solves a tetrahedron, that every velocity there is finite.
// The same for every pass over the same meshes.
struct VelocityBound {
    tetrahedra::BandPassMeshes meshes;  // what it was made for
    bool made = false;
    bool usable = false;  // every tetrahedron solvable, every element finite
    double largest = 0.0;
};

struct TtrvelResult {
    double tost = 0.0;
    double dost = 0.0;
    std::array<double, 3> v2t{};
    std::array<double, 2> toss{};
    std::array<double, 2> doss{};
    std::array<std::array<double, 3>, 2> v2s{};
    Mat3 vvt{};
    std::array<Mat3, 2> vvs{};
    std::array<double, 21> etat{};
    std::array<std::array<double, 21>, 2> etas{};
    // The band-weighted norms (with band_weight), the extended-s harmonic
    // unshifted.
    std::array<double, 21> etat2{};
    std::array<std::array<double, 21>, 2> etas2{};
    double swave = 0.0;          // shift of the extended-s harmonic
    // The band-weighted norms with the extended-s harmonic shifted by the
    // band-weighted overlaps, and that shift: the norms of the states' band
    // parts alone, where states carry parts outside band space.
    std::array<double, 21> etat_banded{};
    std::array<std::array<double, 21>, 2> etas_banded{};
    double swave_banded = 0.0;
    int singular_tetrahedra = 0;  // velocity solves without a solution
    bool weights_mismatch = false;
};

// The lines of a set of Fermi-surface harmonics norms (0..nh): the heading
// "Calculated pairing symmetry polynomial norms:", one "<Eta_av^2>=" line
// per harmonic, and for the kind fscub the normalisation block when the
// constant harmonic's norm is at least 1e-5.
void write_pairing_norms(const supercond::HarmonicSettings& h, const std::array<double, 21>& eta);

// Plane c (0..12) of WBNDM in the weights: component 0 the DOS weight,
// 1..3 times v, 4 + 3(i-1) + (j-1) times v_i v_j.
inline double& dos_plane(tetrahedra::BandWeights& w, int state, int point, int c) {
    return w.wdos[w.index(state, point) + static_cast<std::size_t>(c) * static_cast<std::size_t>(w.ld) *
                                              static_cast<std::size_t>(w.points)];
}

// The point-group average (1/N) sum over the operations of R vv R^T of a
// velocity tensor (nothing without the group's rotations).
void symmetrise_velocities(const TtrvelInputs& in, Mat3& vv);

// BND_TTRVEL: weights (WBND, WBNDM and their joined-set copies) are rebuilt
// for `ef`; iquiet 0 prints the results.
TtrvelResult BND_TTRVEL(double ef, int iquiet, const TtrvelInputs& in, tetrahedra::BandWeights& weights);

}  // namespace bands
