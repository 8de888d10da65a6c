/*
 * Repackages a finished k-mesh as the two grids the tetrahedron integration reads, a coarse one
 * from the tetrahedron mesh and a fine one from the weights mesh.
 */
#include "kmesh/tetra_grid.h"

namespace kmesh {

namespace {

tetrahedra::TetraGrid grid(const Divisions& n, const GridIndex& index, int points, const Mat3& steps) {
    tetrahedra::TetraGrid g;
    g.div = n;
    g.map = index.v;
    g.points = points;
    for (int i = 0; i < 3; ++i) g.step[static_cast<std::size_t>(i)] = steps[static_cast<std::size_t>(i)];
    return g;
}

}  // namespace

tetrahedra::BandPassMeshes band_pass_meshes(const KMesh& mesh, double par, const char* routine) {
    // Comes first, so a mesh without weights is refused before its corner table is used.
    require_weights(mesh, routine);
    tetrahedra::BandPassMeshes m = point_meshes(mesh, par);
    m.corners = mesh.ITETV;
    return m;
}

tetrahedra::BandPassMeshes point_meshes(const KMesh& mesh, double par) {
    tetrahedra::BandPassMeshes m;
    m.coarse = grid(mesh.NDIV, mesh.IKV, mesh.NKP(1), mesh.DKV);
    m.fine = grid(mesh.NDIW, mesh.IKW, mesh.NKW(1), mesh.DKW);
    m.lattice_constant = par;
    return m;
}

}  // namespace kmesh
