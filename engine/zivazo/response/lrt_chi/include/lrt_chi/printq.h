#pragma once
// PRINTQ: the WGTFILE that CHITET made or kept for one q and frequency,
// checked against the run (its header), its band table against the
// ground-state band integration at every k-point, and the report of its
// weights: spin totals, band-pair susceptibility tables, the imaginary and
// transport susceptibilities and the consistency of the weight families.

#include "lrt_chi/chitet.h"

#include "tetrahedra/band_pass.h"

namespace lrt_chi {

struct PrintqInput {
    std::filesystem::path wgtfile;
    // The run's values of the 13 header items (record length, ndiv, npts,
    // window, band counts, spins, spin-orbit key, broadening).
    WgtHeader run;
    int nq = 1;
    int lwave = 0;
    // Per (star member iq, k-point ip) at (iq - 1) + nq (ip - 1): the
    // kernel's flag (negative: skipped) and the k-point of k + q.
    std::vector<int> flag, kq;
    // The band mesh: zone weight of each k-point (with the spin factor),
    // band energies e(g, k) and the ground-state TOS and DOS weights.
    std::vector<double> kpoint_weight;
    tetrahedra::BandTable energies;
    const tetrahedra::BandWeights* ground = nullptr;
};

void PRINTQ(const PrintqInput& in, double omega);

}  // namespace lrt_chi
