#pragma once
// The model DMFT loop with the QMC solver on the Matsubara axis: the
// QMCFILE's solver settings with the model's mesh and shell, then Weiss
// field, solver, and the new hybridisation from the model's lattice, mixed.
// The solver is passed in: it reads the Weiss field (ImpMsb3) and the
// hybridisation (ImpMsb4) of the work arrays, in cubic harmonics, and
// writes G (ImpMsb1) and Sigma (ImpMsb2).

#include "models/mdl_loops.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"

#include <functional>
#include <string>

namespace models {

using QmcSolverStep = std::function<void(const qmc_fits::QmcFile&, qmc_fits::ImpurityWorkArrays&)>;

// The QMCFILE's settings for the model run: its solver sections, with the
// MDLFILE's mesh and shell values put back (a different shell moment is
// refused).  The QMCFILE itself is not rewritten.
qmc_fits::QmcFile model_qmc_settings(const MdlSettings& s);

// MDL_SCFQMCF.  `f` from model_qmc_settings, `w` allocated for it; the
// results stay in w (G, Sigma, Weiss field, hybridisation, in cubic
// harmonics) and in the pair arrays of `a`.  sigrat: fit the self-energy's
// pole form after each solver step (the grid output needs it).
LoopOutcome MDL_SCFQMCF(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        qmc_fits::QmcFile& f, qmc_fits::ImpurityWorkArrays& w, const QmcSolverStep& solver,
                        bool sigrat);

}  // namespace models
