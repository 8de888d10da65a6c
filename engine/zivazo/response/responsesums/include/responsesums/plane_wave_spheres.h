#pragma once
// The plane-wave perturbation exp(i(q+G)r) inside the spheres: its
// harmonic components per radial point (the potential continued into each
// sphere), and its matrix elements between the head and tail radial
// functions of the basis per atom, pair of tail energies and spin slot --
// the records the band-pair matrix of the polarizability reads.

#include "responsesums/band_states.h"
#include "responsesums/little_group.h"
#include "responsesums/scratch_records.h"

#include "harmonics/gaunt.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace responsesums {

// The radial mesh of one sort: points 0..nrad at r, with the integration
// weight w (dr per mesh step) and the step h of the mesh variable.
struct SortMesh {
    int nrad = 0;
    double h = 0.0, smt = 0.0;
    std::vector<double> r, w;
};

struct PlaneWaveSpheres {
    const SphereShape* shape = nullptr;  // atoms, spins, tail energies, l cut-offs, basis heads
    std::vector<int> lmaxv;              // per sort
    std::vector<SortMesh> mesh;          // per sort
    std::vector<std::array<double, 3>> pos;  // units of a
    double alat = 1.0;
    std::vector<std::vector<double>> tnorm;  // [sort - 1][l]: the tail factor
    // Head (tail = false) or tail function of (atom, l, kappa, spin) on the
    // sort's mesh points 0..nrad.
    std::function<std::span<const cplx>(int atom, int l, int kappa, int spin, bool tail)> radial;
    const harmonics::GauntTable* gaunt = nullptr;
    SphereRecordShape potential;  // the layout of DVMT (nradmax, nlmv, spins, channels)
};

// PLZ_PLWMAT: dvmt (potential.radial_size() values) and every record of
// `records` (radial_record numbering, blocks as the band-pair matrix reads
// them) for the wave vector v = q + G (units of 2 pi / a).  The spin-flip
// channel of the potential is zero.
void PLZ_PLWMAT(const PlaneWaveSpheres& in, const std::array<double, 3>& v, std::vector<cplx>& dvmt,
                ScratchRecords& records);

}  // namespace responsesums
