#pragma once
// The QMC solver run of one correlated shell: the interaction and the bath
// Green function of every solver run over the shell's states, the solver
// body, the self-energy tail, and the return of Sigma and G to the DMFT
// Matsubara mesh of the work arrays.

#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"

#include <filesystem>

namespace qmc_fits {

struct SolverRunContext {
    const QmcFile& file;
    const dmftmesh::FrequencyMeshes& meshes;  // wmsb (0..nmsb), wmsl (0..nmsl)
    bool qmc_mode = false;  // the qmc mode builds its own semicircular bath
    // The side file of the diagnostic table (spin-orbital 1 at every
    // Matsubara point, one block per solver run): the run's scratch name of
    // unit 97 where the mode clears its scratch at the start, so that a
    // fresh run starts it afresh.  Within the process the first block
    // written to a name replaces what the file held; later ones are added.
    std::filesystem::path side_file = "qmc_solver.97";
};

// By the tens digit of method: 1 the first-family body, 2 the second-family
// body.  ImpLev is read from the shell settings.
void QMC_QMCZUN(const SolverRunContext& run, ImpurityWorkArrays& w);
void QMC_QMCMOQ(const SolverRunContext& run, ImpurityWorkArrays& w);

}  // namespace qmc_fits
