#pragma once
// The sphere part of a plane wave's polarizability record from the panel's
// sphere band sums: the density response on every atom's radial mesh in
// harmonics up to lmaxv, and its l-blocked local matrices.

#include "responsesums/plane_wave_spheres.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace responsesums {

struct SpherePolarizabilityPass {
    int mode = 1;                        // 5: nothing is done
    const SphereShape* shape = nullptr;  // atoms, spins, tail energies, cut-offs, basis heads
    std::vector<int> lmaxv;              // per sort
    std::vector<SortMesh> mesh;          // per sort (nrad)
    std::vector<std::vector<double>> tnorm;  // [sort - 1][l]
    // Head (tail = false) and tail partial waves of (atom, l, kappa, spin).
    std::function<std::span<const cplx>(int atom, int l, int kappa, int spin, bool tail)> radial;
    // The panel's overlap parameters BB, BT, TB, TT of (kappa, l, kappa', sort, spin, channel).
    std::function<std::array<cplx, 4>(int k, int l, int kp, int sort, int spin, int channel)> overlaps;
    const harmonics::GauntTable* gaunt = nullptr;
    SphereRecordShape record;            // the layout of drhomt and drholoc
};

// PLZ_MTSPOL: adds the panel's sphere band sums (records of PLZ_MTSFILE's
// set, filled by PLZBND) to the record drhomt, drholoc of the plane wave.
void PLZ_MTSPOL(const SpherePolarizabilityPass& in, ScratchRecords& sums, std::span<cplx> drhomt, std::span<cplx> drholoc);

}  // namespace responsesums
