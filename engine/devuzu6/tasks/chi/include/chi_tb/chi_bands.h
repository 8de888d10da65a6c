#pragma once
// The bands the susceptibility task sums over, whichever band pass made
// them: the band energies of every band from band 1 on both tetrahedron
// meshes (state (b - 1) nspin + s), the irreducible points of the
// tetrahedron mesh where the eigenvectors are known, and the orbital
// channels the sums run over.

#include "tbbands/band_velocities.h"

#include <vector>

namespace devuzu6 {

struct ChiBands {
    int nspin = 1, norbs = 1;
    int nbnd = 0;  // bands with eigenvectors, from band 1
    tetrahedra::BandPassBands bands;
    std::vector<Vec3> kpoints;  // irreducible points of the tetrahedron mesh, units 2 pi / a
    const tbmodel::ModelBasis* basis = nullptr;

    int nk_main = 0, nk_weight = 0;  // irreducible points of the two meshes

    int points(int mesh) const { return mesh == MESH_MAIN ? nk_main : nk_weight; }
    double energy(int j, int ik, int mesh) const {
        return mesh == MESH_MAIN ? bands.on_tetrahedron_mesh(j, ik) : bands.on_weights_mesh(j, ik);
    }
};

// The tight-binding pass's bands (every band from band 1 is stored).
ChiBands chi_bands(const TbBandPass& pass, const TbIntegration& in);

}  // namespace devuzu6
