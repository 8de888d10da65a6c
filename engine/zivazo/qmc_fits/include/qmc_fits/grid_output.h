#pragma once
// GRFFILE of the qmc mode: the output settings echoed, the spectral data
// -Im G/pi of the shell per mesh point, the self-energy on the mesh, its
// pole form, the density matrix, the basis that diagonalises it and the
// local levels.

#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"
#include "taskfiles/task_settings.h"

#include <string>

namespace qmc_fits {

// wspin one with worbs both cannot be written: refused (naming the keys)
// before any file is touched.
void check_grid_output(const taskfiles::GreenOutputSettings& out, const std::string& path);

// Replaces the file at `path` (written through a temporary and renamed).
// nomggrf > 0 echoes the frequency lines; mu shifts WmaxGrf on the real axis.
void QMC_SETGRF(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf, double mu,
                const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, const ImpurityWorkArrays& w);

}  // namespace qmc_fits
