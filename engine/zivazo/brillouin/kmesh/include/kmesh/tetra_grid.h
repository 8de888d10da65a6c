#pragma once
// The k-meshes of a run as the tetrahedron integration takes them: the
// valence mesh with its tetrahedra and the weights mesh, each with the
// irreducible point of every closed-grid point and its Cartesian steps.

#include "kmesh/makettr.h"
#include "tetrahedra/band_pass.h"

namespace kmesh {

// Stops the run, naming `routine`, when the meshes carry no weights (a
// shifted reduction leaves neither weights nor tetrahedra).  par: the
// lattice parameter the steps (2 pi / par) refer to.
tetrahedra::BandPassMeshes band_pass_meshes(const KMesh& mesh, double par, const char* routine);

// The same grids without the weights check and without tetrahedra: enough
// to look up the irreducible point of every mesh point (the drawing cube of
// a task, whose shifted mesh is never integrated).
tetrahedra::BandPassMeshes point_meshes(const KMesh& mesh, double par);

}  // namespace kmesh
