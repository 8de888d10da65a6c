#pragma once
// GRFFILE of the qmc mode: the output settings echoed, the spectral data
// -Im G/pi of the shell per mesh point, the self-energy on the mesh, its
// pole form, the density matrix, the basis that diagonalises it and the
// local levels.

#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"
#include "taskfiles/task_settings.h"

#include <complex>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qmc_fits {

// wspin one with worbs both cannot be written: refused (naming the keys)
// before any file is touched.
void check_grid_output(const taskfiles::GreenOutputSettings& out, const std::string& path);

// What a GRFFILE holds, whichever mode wrote it: the shell, the working
// mesh and the shell's matrices (each 4l+2 square, first index fastest).
struct GridOutputData {
    std::string routine;  // named in the file errors
    int l = 0, nprin = 1;
    std::string cstate;
    bool real_axis = false;
    std::vector<std::complex<double>> z;  // mesh points 0..N
    std::function<const std::complex<double>*(int)> green, sigma;  // at mesh point j
    const std::complex<double>* sigma_inf = nullptr;
    int npol = 0;
    std::function<const std::complex<double>*(int, int)> poles;  // pole p (0-based), block V, W, P, O (0..3)
    const std::complex<double>* density = nullptr;
    const std::complex<double>* levels = nullptr;
    // The DATA section's body after its header line, when a mode writes it
    // in its own layout (the atoms mode: the shell and its bath levels).
    std::function<void(std::ostream&)> data;
};

// The data of a solver run's GRFFILE from its work arrays: the shell block
// of G and Sigma on the mesh, the pole form, the density matrix, the levels.
GridOutputData grid_output_data(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, const ImpurityWorkArrays& w);

// Replaces the file at `path` (written through a temporary and renamed).
// nomggrf > 0 echoes the frequency lines; mu shifts WmaxGrf on the real axis.
void write_grid_output(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf, double mu,
                       const GridOutputData& d);

// Replaces the file at `path` (written through a temporary and renamed).
// nomggrf > 0 echoes the frequency lines; mu shifts WmaxGrf on the real axis.
void QMC_SETGRF(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf, double mu,
                const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, const ImpurityWorkArrays& w);

}  // namespace qmc_fits
