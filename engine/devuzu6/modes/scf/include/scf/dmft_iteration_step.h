#pragma once
// The DMFT iteration of lda+ima and lda+rat in the DMFT step of either
// older loop: the local matrices, self-energy records, impurity shells,
// mixer and energy terms from HUBFILE, the iteration on the loop's bands,
// and the correlated input brought up to date.  What the final pass's
// density does next is the loop's.

#include <functional>

#include "control/band_files.h"
#include "dmft_pass/ftb_dmft_run.h"
#include "setup/older_setup.h"

namespace devuzu6 {

// What the step takes from the loop's band pass.
struct DmftBandSource {
    const char* routine = "";  // the driver named in the stops
    // Settings, layout, band records, broadening, Matsubara count and the
    // k-matrices: the correlated channels of the band basis, or the LMTO
    // hooks.
    FtbPassInput pass;
    const tetrahedra::BandPassMeshes* meshes = nullptr;
    double valence = 0.0;      // the electrons of the bands
    // Below run level scf the lda+rat pass makes its result files only:
    // no final pass, and the correlated input is left as it was.
    bool files_only = false;
    // Where the loop's pass writes result files of its own: completes the
    // iteration's input before the iteration runs.
    std::function<void(FtbDmftInput&)> result_files;
    // Where the loop's band sums take the final pass's poles (the LMTO
    // loop); empty: the final pass forms the density matrices.
    std::function<void(int ie, int k, const PencilPoles& poles, const PairDensityPass& weights)> final_poles;
};

FtbDmftResult DMFT_ITERATION_STEP(zivazo::RunState& run, const OlderBandRun& d, OlderInputData& input,
                                  const DmftBandSource& src, impurity::KeptValues& kept);

}  // namespace devuzu6
