#pragma once
// The self-energy pole fit that ends every impurity-solver run: the Green
// function of each spin-orbital of the crdsys basis by poles fitted to its
// moments, the rational self-energy from those poles (ImpLoc6, ImpRat1-4),
// the occupation check three ways, and with sigrat ratint the rational
// self-energy on the mesh (ImpMsb2).

#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"

namespace qmc_fits {

// meshes.zfrq / sfrq: the mesh in use and its weights, points 0..Nmsm.
void SIGRAT(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, ImpurityWorkArrays& w);

}  // namespace qmc_fits
