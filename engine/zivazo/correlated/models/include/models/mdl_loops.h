#pragma once
// The model DMFT loops on the Matsubara axis: a correlated shell on the
// Bethe lattice (model hub) or hybridising with a semicircular conduction
// band (model pam), solved in the Hubbard-I approximation, iterated until
// the mixed quantity stops changing, then continued to the real axis.

#include "dmftmesh/frequency_mesh.h"
#include "models/mdl_input.h"
#include "models/mdl_state.h"

#include <filesystem>
#include <string>
#include <vector>

namespace models {

struct LoopOutcome {
    bool converged = false;  // the mixing's verdict, or the single pass of ndit = 1
    int passes = 0;
    std::string status;      // the line the run reports at the loop's end
    // Per state group and spin slot (group fastest): occupations of the
    // impurity and of the output lattice Green function.
    int groups = 0, spins = 0;
    std::vector<double> n_imp, n_out;
    std::vector<double> z_weight;  // quasiparticle weights of the slave-boson loop (1 elsewhere)
};

// The Matsubara and real-axis meshes of the run's mesh settings.
dmftmesh::FrequencyMeshes model_meshes(const MdlSettings& s);

// MDL_SCFHUB1.  Fills the result arrays of `a` (on the run's working grid)
// and returns the loop's outcome.  Every refused input stops the run.
// With method sbmf the same loop runs the slave-boson mean-field solver
// (MDL_SCFHUB1_SBMF): its own one-pass lattice step and, on the real axis,
// the continuation Sigma(w) = Re Sigma(i w_0) + (1 - 1/Z) w of its
// self-energy; solver_history names the solver's mixing history file.
LoopOutcome MDL_SCFHUB1(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        const std::filesystem::path& solver_history = {});
inline LoopOutcome MDL_SCFHUB1_SBMF(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a,
                                    ModelMixer& mix, const std::filesystem::path& solver_history) {
    return MDL_SCFHUB1(s, mesh, a, mix, solver_history);
}

}  // namespace models
