#pragma once
// The six real-space pieces of the DynMat step over the run: a DynMatStep
// on the iteration's ground state (the loop's density with its moments, the
// FullPOT potential of it, its constant level and the inputs of the Hartree
// and exchange-correlation routines) and on the response work at q (its
// geometry, the DelPot step's Coulomb arrays, constant-level changes and
// exchange-correlation inputs, and every pair's first-order density and
// potential from its files).  The step is made anew in each DynMat step,
// after the iteration's ground state and DelPot, and lives until the next.

#include "bandmode/iteration_arrays.h"
#include "bandmode/response_work.h"
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/dynmat_step.h"

#include <array>
#include <functional>
#include <vector>

namespace phononmode {

struct RealSpaceSourceInput {
    int frcpul = phonon_ptb::kPulayNone;
    std::vector<int> task;  // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    const scfsetup::PlaneWaves* plw = nullptr;  // with its difference set
    const harmonics::GauntTable* gnt = nullptr;
    engine::MemoryBook* book = nullptr;
    std::function<const bandmode::IterationArrays&()> ground;
    std::function<bandmode::ResponseWork*()> response;  // null before the response start
    std::function<std::array<double, 3>()> q;           // 2 pi / ALAT
};

// The ground state of the iteration as the step sees it.
phonon_ptb::GroundStateView dynmat_ground_view(const bandmode::IterationArrays& a, engine::MemoryBook* book);

// The pieces of the current iteration, each call making the step anew.
std::function<phonon_ptb::DynMatPieces()> dynmat_real_space_source(RealSpaceSourceInput in);

}  // namespace phononmode
