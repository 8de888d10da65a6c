#pragma once
// The stored first-order densities of an earlier run carried over to the
// run's radial meshes (LRT_DROINIT) and plane-wave list (SPLDPS) before the
// response loop of an update run (run task 3); every other run task leaves
// the files alone.

#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include <vector>

namespace lrt_chi {

// For every handler (those of the computed perturbations, in the order
// perturbation outer, component inner): the whole DROFILE read, each
// radial function of groups D, T and G (channels up to the sort's lmax)
// carried from the file's mesh to the run's by the cubic spline of its real
// and imaginary parts (end condition -1) up to the last run point within
// the file's outermost point (1e-9), later points repeating that value;
// then the file written back, its header now of the run's mesh.
void LRT_DROINIT(int run_task, const SphereSizes& run, const std::vector<DroFiles*>& files);

// For every handler: the whole DPSFILE read, and groups D and T moved from
// the file's plane-wave list to the run's by the integer coordinates of the
// vectors in each lattice (a_k . G rounded half away from zero; a run
// vector off an integer by 1e-5 or more stops the run), a run vector
// without a stored one holding zero; group G as read; the file written
// back.  Then the line "Plane waves: old=..., new=..., coinsiding ..." of
// the last block handled.
void SPLDPS(int run_task, const PlaneWaveSizes& run, const std::vector<DpsFiles*>& files);

}  // namespace lrt_chi
