#pragma once
// The bands the older engine's DOSFILE, FATFILE and FRSFILE are written
// from: those of the tight-binding band pass, or the lattice bands of the
// DMFT pass with the rational self-energy, whose pole states follow the
// basis bands of every spin.  The writers read the real band energies, the
// k-points and the projection file through this view, so one writer serves
// both passes.

#include "tbbands/tb_band_pass.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace devuzu6 {

struct ResultBands {
    int nspin = 1, norbs = 1;
    int nb = 0;               // bands per spin of the energies and projection records
    int first = 1, last = 0;  // the band window of the file (the DOS sums bands 1..last)
    int nk = 0;               // k-points of the main mesh
    // Real energy of state j = nspin (b - 1) + s at k-point k (both from 1).
    std::function<double(int j, int k)> energy;
    // The k-point (internal units) of the fat-band records.
    std::function<Vec3(int k)> kpoint;
    // Per k-point, block, atom and basis l: (2l + 1)^2 values for band
    // 1..nb and spin 1..nspin.
    std::filesystem::path projections;

    int projection_values(int l) const { return (2 * l + 1) * (2 * l + 1) * nb * nspin; }
};

// The band pass's bands, energies of its main mesh.
ResultBands result_bands(const TbBandPass& pass);

}  // namespace devuzu6
