#pragma once
// The contribution of the eigenstates of one k-point to the one-centre
// density matrices of every atom, the l-resolved band sums of every sort
// and the panel totals.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "engine/memory_book.h"

#include <functional>

namespace potpar {
struct OrbitalSetup;
struct ParameterArrays;
}  // namespace potpar

namespace bands {

// LIB_BANDLSUM: LW(l, sort, k1, k2) of eigenstate j, orbital spin sigma.
using BandLSum = std::function<void(BandArray<cplx>& lw, int state, int sigma, int ik, int ipan)>;

// LIB_BANDLSUM over the coefficients CLMB, CLMV of the current k-point in
// `a` and the sphere overlaps of the parameter stage.  The three objects
// must outlive the returned function.
BandLSum band_lsum(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays, const BandPassArrays& a);

struct OneCentreSettings {
    int run_level = 3;
    int hub_scheme = 0;
    int norbs = 1;
    std::vector<int> ibot, itop;           // per panel
    std::vector<std::vector<double>> wkpt;  // per panel, per k-point
};

struct OneCentreInputs {
    const OneCentreSettings* settings = nullptr;
    const PanelBasis* basis = nullptr;
    BandScratchFiles* scratch = nullptr;
    potpar::RecordFile* window_records = nullptr;  // unit 15, mode 1
    potpar::RecordFile* all_records = nullptr;     // unit 11, mode 2
    BandLSum lsum;
    // The work of the sums (each atom's product, the threads' factors) is
    // charged on it while a point is summed; null: not counted.
    engine::MemoryBook* memory = nullptr;
};

// LMTBND(IK, IPAN, MODE).  `unpacked`: in modes 1 and 2 the k-point's
// coefficients are in `a` already (read_coefficients), not read again.
void LMTBND(int ik, int ipan, int mode, BandPassArrays& a, const OneCentreInputs& in, bool unpacked = false);

}  // namespace bands
