#pragma once
// GRFFILE of an atoms run: the solver's Green function on the mesh for the
// shell and for each bath level's own orbitals, then the shell's
// self-energy, its pole form, density matrix, the basis that diagonalises
// it and the levels, as the other modes write them.

#include "atomsmode/solvers.h"
#include "clustersolver/ratfile.h"
#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"
#include "taskfiles/task_settings.h"

#include <string>

namespace atoms_mode {

// The orbital moment the file gives a bath block of degeneracy ndeg: l with
// ndeg = 2(2l + 1), l = 0..3; -1 for any other degeneracy.
int bath_block_moment(int ndeg);

// A bath block whose degeneracy is not 2(2l + 1) for l = 0..3 cannot be laid
// out in the file: refused, naming the RATFILE and the block, before a
// cluster method solves anything (the shells method writes the shell alone).
void check_bath_for_grid_output(const clustersolver::RatFile& f);

// Replaces the file at `path` through a temporary.  r: the solver's result
// on the points meshes.zfrq; qf and w: the shell's work arrays after the
// self-energy pole fit.  nomggrf > 0 echoes the frequency lines.
void RAT_SETGRF(const std::string& path, const taskfiles::GreenOutputSettings& out, int nomggrf,
                const clustersolver::RatFile& f, const dmftmesh::FrequencyMeshes& meshes, const SolverResult& r,
                const qmc_fits::QmcFile& qf, const qmc_fits::ImpurityWorkArrays& w);

}  // namespace atoms_mode
