#pragma once
// OPTTET: the tetrahedron weights of every state pair at one irreducible
// k-point and every frequency of the optics mesh, on the tetrahedra that
// have the point as a corner.  The tetrahedra of each point are found once,
// from the mesh, when the mesh is set.

#include "optics/optics_task.h"

#include "tetrahedra/band_pass.h"
#include "tetrahedra/fine_in_coarse.h"

#include <functional>

namespace optics {

class PairWeightMesh {
public:
    // The tetrahedron mesh and the weights mesh (at least as fine, every
    // division a multiple), the lattice constant, and the band energies on
    // the weights mesh: ew(state, point).
    PairWeightMesh(const tetrahedra::BandPassMeshes& meshes, std::function<double(int state, int point)> ew);

    // OPTTET (ik).
    void weights(OpticsTask& task, int ik) const { weights(task, ik, task.pairwgt); }
    // The same into `W` (sized as the task's own): it reads the task and
    // the mesh only, so that several points are weighed at once.
    void weights(const OpticsTask& task, int ik, PairWeights& W) const;

private:
    tetrahedra::FineInCoarse placement_;
    std::function<double(int, int)> ew_;
    std::vector<std::vector<std::size_t>> of_point_;  // irreducible point -> its fine tetrahedra (pairs)
};

}  // namespace optics
